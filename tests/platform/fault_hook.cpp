/*
 * Lets a test make one chosen fault point fail, through two atomics that the setters write and the
 * hook reads on each call.
 */
#include "fault_hook.h"

#include <atomic>

namespace {
std::atomic<int> failing_point{0};
std::atomic<int> passes_left{0};
}  // namespace

extern "C" int tav_fault_hook(int point) {
    if (point != failing_point.load()) return 0;
    // With passes_left at 2, the old values 2 and 1 pass and 0 fails, as do all later calls.
    return passes_left.fetch_sub(1) <= 0 ? 1 : 0;
}

namespace tav_test {

void fail_at(platform::FaultPoint point, int skip) {
    // Set before the point, so a hook call that matches the new point finds its count ready.
    passes_left = skip;
    failing_point = static_cast<int>(point);
}

void clear_faults() { failing_point = 0; }

}  // namespace tav_test
