// Makes one kind of host operation fail, for the tests of this folder.
#pragma once

#include "platform/platform.h"

namespace tav_test {

// Fails the given point after `skip` calls of it pass (0: the next call fails).
void fail_at(platform::FaultPoint point, int skip = 0);
void clear_faults();

}  // namespace tav_test
