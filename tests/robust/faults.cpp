/*
 * Keeps one armed point and a counter per point in file globals, which every arming call restarts
 * through reset and the hook reads to answer 1 for a failure.
 */
#include "faults.h"

#include <array>

namespace {

constexpr int kPoints = 16;
std::array<long, kPoints> g_seen{};
int g_point = 0;
long g_nth = 0;  // 0: none; -1: every one
bool g_injected = false;

void reset(platform::FaultPoint point, long n) {
    g_seen.fill(0);
    g_point = static_cast<int>(point);
    g_nth = n;
    g_injected = false;
}

}  // namespace

extern "C" int tav_fault_hook(int point) {
    if (point <= 0 || point >= kPoints) return 0;
    // Counted before the armed check, so seen() also covers points that are not armed.
    const long count = ++g_seen[point];
    if (point != g_point || g_nth == 0) return 0;
    // With n = 2, counts 1, 2, 3 answer 0, 1, 0; -1 skips this test.
    if (g_nth > 0 && count != g_nth) return 0;
    g_injected = true;
    return 1;
}

namespace robust {

void fail_nth(platform::FaultPoint point, long n) { reset(point, n); }
void fail_all(platform::FaultPoint point) { reset(point, -1); }
// The point is arbitrary here: an n of 0 disarms them all.
void clear_faults() { reset(platform::FaultPoint::Alloc, 0); }
long seen(platform::FaultPoint point) { return g_seen[static_cast<int>(point)]; }
bool injected() { return g_injected; }

}  // namespace robust
