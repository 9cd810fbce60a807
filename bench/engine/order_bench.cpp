// Measures the scan of one entry that matches 100,000 names, which the engine lists whole and
// puts in name order before the first launch: a dry run through the export TAV, each in a
// process of its own so that its peak memory is its own. Beside it the same driver over
// another build of the library (an older one, without the order), and find listing the names.
// Usage: order_bench [work-dir [other-library-dir]]
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "veda1.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kFiles = 100000;
constexpr int kRuns = 9;

long g_files = 0;
std::string g_first, g_last;

int16_t count_file(uint16_t, void* job, void* phase, void*, void*, uint32_t, uint32_t) {
    if (*static_cast<uint16_t*>(phase) != VEDA1_PHASE_AFTER) return 1;
    Veda1FileView view{};
    if (veda1_file_view(job, &view) != 1) return -1;
    if (g_files == 0) g_first = view.target_path;
    g_last = view.target_path;
    ++g_files;
    return 1;
}
int16_t go_on(uint16_t, void*, void*, void*, void*, uint32_t, uint32_t) { return 1; }
int16_t give_up(uint16_t, void*, void*, void*, void*, uint32_t, uint32_t) { return -1; }

// The child: one dry run over entry; prints the files, the call's time and the first and
// last file.
int scan(const std::string& entry) {
    std::vector<char> group(entry.begin(), entry.end());
    group.push_back(0);
    JobParams p{};
    p.version = VEDA1_VERSION_EXTENDED;
    p.ext_flags = VEDA1_DRY_RUN;
    p.program = "/bin/true";
    p.cmd_slot_1 = p.cmd_slot_2 = p.cmd_slot_3 = p.cmd_slot_4 = p.cmd_slot_5 = p.cmd_slot_6 = "";
    p.buffer_size = 2048;
    p.attr_mask = 0x27;
    p.target_group = group.data();
    p.separator = ";";
    p.launch_callback = count_file;
    p.entry_callback = go_on;
    p.error_callback = give_up;
    const auto start = Clock::now();
    const uint8_t result = TAV(&p);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    std::printf("%d %ld %.3f %s %s\n", result, g_files, ms, g_first.c_str(), g_last.c_str());
    return result == 1 ? 0 : 1;
}

// Names in no order the file system keeps: numbers shuffled, case mixed.
void make_files(const fs::path& dir) {
    fs::create_directories(dir);
    std::vector<int> numbers(kFiles);
    for (int i = 0; i < kFiles; ++i) numbers[i] = i;
    std::mt19937 shuffle(21);
    std::shuffle(numbers.begin(), numbers.end(), shuffle);
    char name[64];
    for (int i = 0; i < kFiles; ++i) {
        std::snprintf(name, sizeof name, i % 3 == 0 ? "IMG_%d.JPG" : "img_%d.jpg", numbers[i]);
        const int fd = ::open((dir / name).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        if (fd >= 0) ::close(fd);
    }
}

struct Figures {
    double wall_ms = 0;
    double call_ms = 0;  // the TAV call alone, as the child measured it
    long peak_kb = 0;
    std::string output;
};

// Runs args in a child with library_dir first in the library path; its wall time, its own
// peak memory and the first line it wrote.
Figures run_child(const std::vector<std::string>& args, const std::string& library_dir) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> env_text;
    for (char** e = environ; *e != nullptr; ++e)
        if (std::strncmp(*e, "LD_LIBRARY_PATH=", 16) != 0) env_text.emplace_back(*e);
    if (!library_dir.empty()) env_text.push_back("LD_LIBRARY_PATH=" + library_dir);
    std::vector<char*> env;
    for (auto& e : env_text) env.push_back(e.data());
    env.push_back(nullptr);

    int pipe_fds[2];
    if (pipe2(pipe_fds, O_CLOEXEC) != 0) std::exit(1);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
    const auto start = Clock::now();
    pid_t pid = 0;
    const int error = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_fds[1]);
    Figures f;
    if (error != 0) std::exit(1);
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0)
        if (f.output.size() < 4096) f.output.append(buffer, static_cast<std::size_t>(n));
    ::close(pipe_fds[0]);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    f.wall_ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    f.peak_kb = usage.ru_maxrss;
    return f;
}

struct Summary {
    std::vector<double> wall, call;
    std::vector<long> peak;
    std::string last_output;
};

template <typename T>
T median(std::vector<T> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

Summary measure(const std::vector<std::string>& args, const std::string& library_dir) {
    Summary s;
    run_child(args, library_dir);  // warms the directory cache
    for (int i = 0; i < kRuns; ++i) {
        Figures f = run_child(args, library_dir);
        s.wall.push_back(f.wall_ms);
        s.peak.push_back(f.peak_kb);
        double call = 0;
        if (std::sscanf(f.output.c_str(), "%*d %*d %lf", &call) == 1) s.call.push_back(call);
        s.last_output = f.output;
    }
    return s;
}

void print(const char* what, const Summary& s) {
    std::printf("%-34s wall %8.1f ms", what, median(s.wall));
    if (!s.call.empty()) std::printf("   TAV call %8.1f ms", median(s.call));
    std::printf("   peak %7ld KB\n", median(s.peak));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--scan") == 0) return scan(argv[2]);
    const fs::path root = fs::path(argc > 1 ? argv[1] : "/tmp") / "tav_order_bench";
    const std::string other = argc > 2 ? fs::absolute(argv[2]).string() : std::string();
    fs::remove_all(root);
    const fs::path dir = root / "photos";
    make_files(dir);
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const std::string entry = dir.string() + "/*.*";
    const std::string none = dir.string() + "/*.none";

    std::printf("one entry matching %d names (%d runs each, medians):\n", kFiles, kRuns);
    const Summary ours = measure({self, "--scan", entry}, "");
    print("this library", ours);
    std::printf("  first and last: %s", ours.last_output.c_str());
    print("this library, entry matching none", measure({self, "--scan", none}, ""));
    if (!other.empty()) {
        const Summary theirs = measure({self, "--scan", entry}, other);
        print("other library", theirs);
        std::printf("  first and last: %s", theirs.last_output.c_str());
        print("other library, entry matching none", measure({self, "--scan", none}, other));
        std::printf("scan time this/other: %.2fx (goal: at most 1.3x)\n",
                    median(ours.call) / median(theirs.call));
    }
    print("find DIR -maxdepth 1 -name '*.*'",
          measure({"find", dir.string(), "-maxdepth", "1", "-name", "*.*"}, ""));
    fs::remove_all(root);
    return 0;
}
