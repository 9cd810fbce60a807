// Measures the engine through its export TAV on directories made here:
//   scan    one entry that matches none of 100,000 names, DOS way and MAT way, against
//           find DIR -maxdepth 1 -iname PATTERN;
//   launch  2,000 matching files started with /bin/true, callbacks answering 1 at once,
//           against find DIR -name PATTERN -exec /bin/true {} \; and the zombies left;
//   memory  peak RSS of the scan with 200,000 names against 2,000 names (fresh processes).
// Usage: engine_bench [work-dir]   (internal: engine_bench --rss DIR)
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "helpers/job_block.h"
#include "run_tool.h"
#include "veda1.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

long g_started = 0;

int16_t go_on(uint16_t, void*, void*, void*, void*, uint32_t, uint32_t) { return 1; }
int16_t count_launch(uint16_t, void*, void* phase, void*, void* result, uint32_t, uint32_t) {
    if (*static_cast<uint16_t*>(phase) == 2 && *static_cast<int32_t*>(result) >= 32) ++g_started;
    return 1;
}
int16_t give_up(uint16_t, void*, void*, void*, void*, uint32_t, uint32_t) { return -1; }

// Fills count empty files name_prefix000000.suffix into dir.
void make_files(const fs::path& dir, int count, const char* prefix, const char* suffix) {
    fs::create_directories(dir);
    char name[64];
    for (int i = 0; i < count; ++i) {
        std::snprintf(name, sizeof name, "%s%06d.%s", prefix, i, suffix);
        const int fd = ::open((dir / name).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        if (fd >= 0) ::close(fd);
    }
}

uint8_t run_engine(const std::string& entry, const char* program, uint8_t use_mat,
                   uint8_t no_error_check = 0) {
    tav_test::JobBlock job;
    job.program = program;
    job.target_group = entry;
    JobParams& f = job.fields;
    f.mat_filter.types = 0x0001;  // files
    f.mat_filter.attr_f = 0xFFFF;
    f.mat_filter.modes_f = 0x000F;
    f.no_error_check = no_error_check;
    f.use_mat = use_mat;
    f.launch_callback = count_launch;
    f.entry_callback = go_on;
    f.error_callback = give_up;
    return TAV(&job.params());
}

template <typename F>
double median_seconds(int repeats, F&& f) {
    std::vector<double> times;
    for (int i = 0; i < repeats; ++i) {
        const auto start = Clock::now();
        f();
        times.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Children of this process that have ended and not been reaped.
int zombie_children() {
    int zombies = 0;
    const std::string self = std::to_string(getpid());
    for (const auto& entry : fs::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        const auto close = line.rfind(')');
        if (close == std::string::npos) continue;
        char state = 0;
        int ppid = 0;
        if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &ppid) == 2 &&
            std::to_string(ppid) == self && state == 'Z')
            ++zombies;
    }
    return zombies;
}

// Waits until no child of this process is still running (they all end at once: /bin/true).
void wait_children_ended() {
    for (int i = 0; i < 2000; ++i) {
        bool running = false;
        const std::string self = std::to_string(getpid());
        for (const auto& entry : fs::directory_iterator("/proc")) {
            std::ifstream stat(entry.path() / "stat");
            std::string line;
            if (!std::getline(stat, line)) continue;
            const auto close = line.rfind(')');
            char state = 0;
            int ppid = 0;
            if (close != std::string::npos &&
                std::sscanf(line.c_str() + close + 1, " %c %d", &state, &ppid) == 2 &&
                std::to_string(ppid) == self && state != 'Z')
                running = true;
        }
        if (!running) return;
        usleep(5000);
    }
}

long peak_rss_kb_of_scan(const std::string& self, const fs::path& dir) {
    int channel[2];
    if (pipe(channel) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(channel[1], 1);
        execl(self.c_str(), self.c_str(), "--rss", dir.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(channel[1]);
    char buffer[64] = {};
    const ssize_t n = read(channel[0], buffer, sizeof buffer - 1);
    close(channel[0]);
    waitpid(pid, nullptr, 0);
    return n > 0 ? std::atol(buffer) : -1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--rss") == 0) {
        run_engine(std::string(argv[2]) + "/zz*.q", "/bin/true", 0);
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        std::printf("%ld\n", usage.ru_maxrss);
        return 0;
    }
    const fs::path root = fs::path(argc > 1 ? argv[1] : "/tmp") / "tav_engine_bench";
    fs::remove_all(root);
    const fs::path big = root / "scan100k", launch = root / "launch2k", small = root / "rss2k",
                   huge = root / "rss200k";
    std::printf("making directories under %s ...\n", root.c_str());
    make_files(big, 100000, "f", "dat");
    make_files(launch, 2000, "l", "run");
    make_files(small, 2000, "f", "dat");
    make_files(huge, 200000, "f", "dat");

    // Scan: one entry that matches none of the names.
    const std::string none = big.string() + "/zz*.q";
    if (run_engine(none, "/bin/true", 0) != 1) {  // also warms the directory cache
        std::fprintf(stderr, "the scan failed\n");
        return 1;
    }
    const double dos = median_seconds(9, [&] { run_engine(none, "/bin/true", 0); });
    const double mat = median_seconds(9, [&] { run_engine(none, "/bin/true", 1); });
    const double find_scan = median_seconds(9, [&] {
        run_tool({"find", big.string(), "-maxdepth", "1", "-iname", "zz*.q"});
    });
    std::printf("scan 100,000 names, no match:\n");
    std::printf("  engine DOS way  %8.2f ms  (%.2fx find)\n", dos * 1e3, dos / find_scan);
    std::printf("  engine MAT way  %8.2f ms  (%.2fx find)\n", mat * 1e3, mat / find_scan);
    std::printf("  find -iname     %8.2f ms\n", find_scan * 1e3);

    // Launch rate.
    const std::string all = launch.string() + "/*.run";
    g_started = 0;
    const double engine_launch = median_seconds(3, [&] { run_engine(all, "/bin/true", 0); });
    if (g_started != 3 * 2000) {
        std::fprintf(stderr, "started %ld programs instead of 6000\n", g_started);
        return 1;
    }
    wait_children_ended();
    const int zombies_after = zombie_children();
    // The next start reaps what has ended: a launch the host refuses still passes there.
    run_engine(launch.string() + "/l000000.run", "/nonexistent-program", 0, 1);
    const int zombies_after_next = zombie_children();
    const double find_launch = median_seconds(3, [&] {
        run_tool({"find", launch.string(), "-name", "*.run", "-exec", "/bin/true", "{}", ";"});
    });
    std::printf("launch 2,000 files with /bin/true:\n");
    std::printf("  engine          %8.0f launches/s\n", 2000 / engine_launch);
    std::printf("  find -exec      %8.0f launches/s\n", 2000 / find_launch);
    std::printf("  zombies once all ended: %d; after the next start: %d\n", zombies_after,
                zombies_after_next);

    // Peak memory of the scan by directory size.
    const long rss_small = peak_rss_kb_of_scan(argv[0], small);
    const long rss_huge = peak_rss_kb_of_scan(argv[0], huge);
    std::printf("peak RSS of one scan:\n");
    std::printf("  2,000 names     %8ld KB\n  200,000 names   %8ld KB  (+%ld KB)\n", rss_small,
                rss_huge, rss_huge - rss_small);

    fs::remove_all(root);
    return 0;
}
