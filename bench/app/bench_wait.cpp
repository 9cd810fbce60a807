// The timed wait between launches: CPU it takes and how late it ends.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include "app/run/run.h"
#include "platform/platform.h"

namespace {

double cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void BM_TimedWait(benchmark::State& state) {
    const int seconds = static_cast<int>(state.range(0));
    tav::RunController run;  // nobody listens: the wait processes no events
    double cpu = 0, late = 0;
    for (auto _ : state) {
        double cpu_start = cpu_seconds();
        double start = platform::monotonic_seconds();
        run.timed_wait(static_cast<int16_t>(seconds));
        late += platform::monotonic_seconds() - start - seconds;
        cpu += cpu_seconds() - cpu_start;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["cpu_percent"] = 100.0 * cpu / (n * seconds);
    state.counters["late_ms"] = 1000.0 * late / n;
}
BENCHMARK(BM_TimedWait)->Arg(5)->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
