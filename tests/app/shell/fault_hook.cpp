// The fault seam of the test program; exported so that the engine library finds it too.
#include <set>

#include "tests/app/shell/app_test_files.h"

namespace {
std::set<int>& failing_points() {
    static std::set<int> points;
    return points;
}
}  // namespace

extern "C" int tav_fault_hook(int point) { return failing_points().count(point) != 0 ? 1 : 0; }

namespace app_test {

FailingPoints::FailingPoints(std::initializer_list<platform::FaultPoint> points) {
    for (platform::FaultPoint point : points) failing_points().insert(static_cast<int>(point));
}

FailingPoints::~FailingPoints() { failing_points().clear(); }

}  // namespace app_test
