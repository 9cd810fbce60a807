// Measures what a resume reads from TAV.LOG: a log of about 100 MB (its older files included)
// with 40 runs of ten data sets, full runs and resumes, in the layout TAV writes; the time of
// read_resume_base for one data set, file reading included, medians of 9 calls after a warm-up.
// Usage: bench_resume_read [work-dir]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/runlog/log_reader.h"
#include "app/runlog/run_log.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace tav::runlog;

constexpr std::size_t kLogBytes = 100u * 1000 * 1000;

QDateTime at(int run) {
    return QDateTime(QDate(2026, 12, 21), QTime(0, 0), Qt::LocalTime).addSecs(run * 60);
}

// Writes the log at path: runs of data sets 1 to 10 in turn, each run 25,000 launches; every
// fourth run of a data set resumes its last full run.
std::size_t make_log(const std::string& path) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::string block = std::string(kHeaderLine) + "\n";
    std::size_t bytes = 0;
    std::vector<QDateTime> full_run(11);
    for (int run = 0; bytes < kLogBytes; ++run) {
        const int n = run % 10 + 1;
        const bool resume = run / 10 % 4 == 3;
        if (!resume) full_run[n] = at(run);
        block += format_run_line(n, "convert photos", at(run),
                                 resume ? iso_time_text(full_run[n]) : std::string()) +
                 "\n";
        for (int seq = 1; seq <= 25000; ++seq) {
            LaunchLine l;
            l.seq = seq;
            l.data_set = n;
            l.start = at(run);
            l.pid = 10000 + seq;
            l.launch = l.pid;
            l.runtime = 0.125;
            l.exit_status = seq % 7 == 0 ? 1 : 0;
            l.signal = 0;
            l.file = QString("/data/photos/set %1/img_%2.jpg").arg(n).arg(seq);
            l.command = "/usr/bin/convert -quality 85 " + l.file + " /data/out/img.png";
            block += format_launch(l) + "\n";
            if (block.size() > (1 << 20)) {
                out.write(block.data(), static_cast<std::streamsize>(block.size()));
                bytes += block.size();
                block.clear();
            }
        }
        block += "# end\tdone\t25000\t0\t21429\t3571\t0\n";
    }
    out.write(block.data(), static_cast<std::streamsize>(block.size()));
    return bytes + block.size();
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path dir = fs::path(argc > 1 ? argv[1] : "/tmp") / "tav_resume_read_bench";
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string path = (dir / "TAV.LOG").string();
    const std::size_t bytes = make_log(path);

    std::size_t done = 0;
    std::vector<double> times;
    for (int i = 0; i < 10; ++i) {
        const auto start = Clock::now();
        const std::optional<ResumeBase> base = read_resume_base(path, 7);
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        if (!base) {
            std::fprintf(stderr, "no run of data set 7 found\n");
            return 1;
        }
        done = base->succeeded.size();
        if (i > 0) times.push_back(ms);  // the first call warms the page cache
    }
    std::sort(times.begin(), times.end());
    std::printf(
        "read_resume_base over %.1f MB: median %.1f ms, min %.1f ms, max %.1f ms "
        "(goal: under 1000 ms); %zu files done\n",
        bytes / 1e6, times[times.size() / 2], times.front(), times.back(), done);
    fs::remove_all(dir);
    return 0;
}
