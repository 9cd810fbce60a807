// The fault seam of the robustness tests: counts every operation of each kind and makes the
// n-th one of a chosen kind fail. Defined once per test program (faults.cpp); the program is
// linked with its symbols exported, so the shared engine library finds the hook too.
#pragma once

#include "platform/platform.h"

namespace robust {

// From now on the n-th operation of point fails (counted from this call; 0 disarms).
void fail_nth(platform::FaultPoint point, long n);
// Every operation of point fails from now on.
void fail_all(platform::FaultPoint point);
void clear_faults();
// Operations of point seen since the last fail_nth, fail_all or clear_faults.
long seen(platform::FaultPoint point);
// True once the armed failure has been given.
bool injected();

}  // namespace robust
