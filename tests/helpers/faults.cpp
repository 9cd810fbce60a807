#include "helpers/faults.h"

#include <array>
#include <atomic>
#include <limits>

namespace {

constexpr int kPoints = 32;

// Host operations may come from other threads than the test's; the failure itself is only
// armed by the test's thread, between operations.
std::array<std::atomic<long>, kPoints> g_seen{};
std::atomic<unsigned> g_points{0};  // bit p: operations at point p are candidates
std::atomic<long> g_candidates{0};  // candidates counted since arming
long g_first = 0, g_last = 0;       // the candidates that fail, counted from 1
std::function<bool()> g_armed;
std::atomic<bool> g_injected{false};

unsigned bit(platform::FaultPoint point) { return 1u << static_cast<int>(point); }

void arm(unsigned points, long first, long last, std::function<bool()> armed) {
    g_points = 0;
    for (auto& count : g_seen) count = 0;
    g_candidates = 0;
    g_first = first;
    g_last = last;
    g_armed = std::move(armed);
    g_injected = false;
    g_points = points;
}

}  // namespace

extern "C" int tav_fault_hook(int point) {
    if (point <= 0 || point >= kPoints) return 0;
    ++g_seen[point];
    if ((g_points.load() & (1u << point)) == 0) return 0;
    if (g_armed && !g_armed()) return 0;
    const long n = ++g_candidates;
    if (n < g_first || n > g_last) return 0;
    g_injected = true;
    return 1;
}

namespace tav_test {

void fail_all(std::initializer_list<platform::FaultPoint> points) {
    unsigned mask = 0;
    for (platform::FaultPoint point : points) mask |= bit(point);
    arm(mask, 1, std::numeric_limits<long>::max(), {});
}

void fail_nth(platform::FaultPoint point, long n, std::function<bool()> armed) {
    arm(n > 0 ? bit(point) : 0, n, n, std::move(armed));
}

void fail_from(platform::FaultPoint point, long n) {
    arm(bit(point), n, std::numeric_limits<long>::max(), {});
}

void clear_faults() { arm(0, 0, 0, {}); }

long seen(platform::FaultPoint point) { return g_seen[static_cast<int>(point)]; }

bool injected() { return g_injected; }

}  // namespace tav_test
