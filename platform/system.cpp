// Clock, fault seam and allocation.
#include <errno.h>
#include <stdlib.h>
#include <time.h>

#include "platform/platform.h"

namespace platform {

double monotonic_seconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Zero and negative times return at once. 1500 ms becomes 1 s and 500,000,000 ns.
void sleep_milliseconds(int ms) {
    if (ms <= 0) return;
    timespec left{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
    // nanosleep writes the unslept time back into left, so a signal costs only another round for
    // the rest, not a fresh full sleep.
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

void sleep_until(double when) {
    while (monotonic_seconds() < when) {
        timespec at{};
        at.tv_sec = static_cast<time_t>(when);
        at.tv_nsec = static_cast<long>((when - static_cast<double>(at.tv_sec)) * 1e9);
        // Rounding must not push the nanoseconds to a full second, which clock_nanosleep rejects.
        if (at.tv_nsec >= 1000000000L) at.tv_nsec = 999999999L;
        // One sleep to the end; a signal only makes it start again.
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr);
    }
}

bool fault(FaultPoint point) {
    return tav_fault_hook != nullptr && tav_fault_hook(static_cast<int>(point)) != 0;
}

void* allocate(std::size_t bytes) {
    if (fault(FaultPoint::Alloc)) return nullptr;
    // malloc(0) may return null, which callers could not tell from a failure.
    return malloc(bytes == 0 ? 1 : bytes);
}

void release(void* block) { free(block); }

}  // namespace platform
