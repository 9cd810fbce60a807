// Measures the dry run through the export TAV as a preview uses it: one entry matching
// 10,000 files (names with blanks, linked names in two slots), every file's view read in
// phase 2 and, for the first 1,000 files, the command line split into its arguments.
// Beside it, find listing the same names.
// Usage: dry_run_bench [work-dir]
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "run_tool.h"
#include "veda1.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kFiles = 10000;
constexpr int kShownRows = 1000;

struct Preview {
    long files = 0;
    long failed = 0;
    long arguments = 0;
    size_t bytes = 0;  // what a preview would copy for its rows
};
// Running totals for one dry run. The launch callback updates this global directly, so it must be
// reset before each run or the counts carry over.
Preview g_preview;

// Gets the Preview back from the context pointer that preview_launch hands to
// veda1_split_arguments. It adds up lengths only and never reads the text.
void count_argument(const char*, size_t length, void* context) {
    auto* preview = static_cast<Preview*>(context);
    ++preview->arguments;
    preview->bytes += length;
}

// Counts a file in phase 2 alone and answers 1 at once for other phases, so a file is not counted
// twice. A view that can't be read answers -1 and leaves the file uncounted.
int16_t preview_launch(uint16_t, void* job, void* phase, void*, void*, uint32_t, uint32_t) {
    if (*static_cast<uint16_t*>(phase) != 2) return 1;
    Veda1FileView view{};
    if (veda1_file_view(job, &view) != 1) return -1;
    if (view.failure != 0) ++g_preview.failed;
    // The counter is raised further down, so it still holds the number of earlier files here: 0 to
    // 999 are split, and the 1,001st file is only counted.
    if (g_preview.files < kShownRows) {
        g_preview.bytes += std::char_traits<char>::length(view.target_path);
        veda1_split_arguments(view.command_line, count_argument, &g_preview);
    }
    ++g_preview.files;
    return 1;
}

int16_t go_on(uint16_t, void*, void*, void*, void*, uint32_t, uint32_t) { return 1; }
int16_t give_up(uint16_t, void*, void*, void*, void*, uint32_t, uint32_t) { return -1; }

// A file that can't be created is skipped silently; the count check in main then catches the
// shortfall.
void make_files(const fs::path& dir, int count) {
    fs::create_directories(dir);
    char name[64];
    for (int i = 0; i < count; ++i) {
        std::snprintf(name, sizeof name, "photo %06d.jpg", i);
        const int fd = ::open((dir / name).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        if (fd >= 0) ::close(fd);
    }
}

uint8_t run(const std::string& entry, uint16_t version, uint32_t flags, HostCallback launch) {
    // A writable copy with its own terminating zero, since the entry string is const; it lives
    // until TAV has returned.
    std::vector<char> group(entry.begin(), entry.end());
    group.push_back(0);
    JobParams p{};
    p.version = version;
    p.ext_flags = flags;
    p.program = "/usr/bin/convert";
    p.cmd_slot_1 = "-quality 85";
    p.cmd_slot_2 = "";
    p.cmd_slot_3 = "";
    p.cmd_slot_4 = "-resize \"50%\"";
    p.cmd_slot_5 = "*:*\\*.png";
    p.cmd_slot_6 = "";
    p.buffer_size = 2048;
    p.attr_mask = 0x27;
    p.target_group = group.data();
    p.separator = ";";
    p.launch_callback = launch;
    p.entry_callback = go_on;
    p.error_callback = give_up;
    return TAV(&p);
}

// Returns the times in ascending order, so callers can take front as the minimum, back as the
// maximum and the middle element as the median; with 9 repeats that is index 4.
template <typename F>
std::vector<double> times_ms(int repeats, F&& f) {
    std::vector<double> times;
    for (int i = 0; i < repeats; ++i) {
        const auto start = Clock::now();
        f();
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times;
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path root = fs::path(argc > 1 ? argv[1] : "/tmp") / "tav_dry_run_bench";
    // Files left by an earlier run would disturb the exact count checked below. Only the
    // subdirectory is removed, not the work directory given.
    fs::remove_all(root);
    const fs::path dir = root / "my photos";
    make_files(dir, kFiles);
    const std::string entry = dir.string() + "/*.jpg";

    // Warms the directory cache and checks what the preview sees.
    g_preview = {};
    // The 1,000 split rows must give six arguments each, 6,000 in all.
    if (run(entry, VEDA1_VERSION_EXTENDED, VEDA1_DRY_RUN, preview_launch) != 1 ||
        g_preview.files != kFiles || g_preview.failed != 0 ||
        g_preview.arguments != kShownRows * 6L) {
        std::fprintf(stderr, "the dry run gave %ld files, %ld failed, %ld arguments\n",
                     g_preview.files, g_preview.failed, g_preview.arguments);
        return 1;
    }
    const auto dry = times_ms(9, [&] {
        // Without this reset the file count would already be past 1,000, no row would be split,
        // and the run would measure less work.
        g_preview = {};
        run(entry, VEDA1_VERSION_EXTENDED, VEDA1_DRY_RUN, preview_launch);
    });
    // The time includes starting the find process and waiting for its end, while the dry run is a
    // call within this process.
    const auto find = times_ms(9, [&] { run_tool({"find", dir.string(), "-name", "*.jpg"}); });

    std::printf("dry run over %d matching files (view of each, arguments of the first %d):\n",
                kFiles, kShownRows);
    std::printf("  median %8.2f ms   min %8.2f ms   max %8.2f ms   (goal: under 200 ms)\n",
                dry[dry.size() / 2], dry.front(), dry.back());
    std::printf("  find DIR -name '*.jpg': median %.2f ms\n", find[find.size() / 2]);
    fs::remove_all(root);
    return 0;
}
