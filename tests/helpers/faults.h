// The fault seam of a test program: counts the operations of each kind and makes chosen ones
// fail. faults.cpp defines tav_fault_hook; a program linking tav_test_faults is built with
// ENABLE_EXPORTS ON so that the shared engine library finds the hook too.
#pragma once

#include <functional>
#include <initializer_list>

#include "platform/platform.h"

namespace tav_test {

// Each call below replaces the armed failure and restarts every count.

// Every operation at one of the points fails from now on.
void fail_all(std::initializer_list<platform::FaultPoint> points);
inline void fail_all(platform::FaultPoint point) { fail_all({point}); }
// The n-th operation at point from now on fails, and only that one (0 arms nothing). With
// armed given, only the operations made while it holds are counted.
void fail_nth(platform::FaultPoint point, long n, std::function<bool()> armed = {});
// The n-th operation at point from now on and every later one fail.
void fail_from(platform::FaultPoint point, long n);
// Nothing fails.
void clear_faults();

// Operations at point since the failure was last armed or cleared.
long seen(platform::FaultPoint point);
// True once the armed failure has been given.
bool injected();

// True when a failure at point leaves the save that met it standing: the folder is synced
// once the new file is in place, and a failed sync does not take it back.
inline bool save_stands_after(platform::FaultPoint point) {
    return point == platform::FaultPoint::FolderSync;
}

// Every operation at one of the points fails while the guard lives.
class FailingPoints {
public:
    FailingPoints(std::initializer_list<platform::FaultPoint> points) { fail_all(points); }
    ~FailingPoints() { clear_faults(); }
    FailingPoints(const FailingPoints&) = delete;
    FailingPoints& operator=(const FailingPoints&) = delete;
};

}  // namespace tav_test
