// `TAV N` over a data set of 1,000 files starting /bin/true with no wait, against
// `find -exec /bin/true {} \;` over the same files. Both are timed until every started
// program has ended: this process is the subreaper of the programs that TAV leaves running.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/store/dataset.h"

namespace fs = std::filesystem;

namespace {

constexpr int kFiles = 1000;

// A throwaway program folder for both benchmarks: the constructor fills it with the built files,
// the text files to match, settings and one data set, and the destructor deletes it all.
struct ProgramDir {
    fs::path root;
    ProgramDir() {
        char name[] = "/tmp/tav_bench_XXXXXX";
        if (mkdtemp(name) == nullptr) std::abort();
        root = name;
        for (const char* file : {"TAV", "libVEDA1.so", "libTAVwindows.so", "TAV.V"})
            fs::copy_file(fs::path(TAV_PROGRAM_DIR) / file, root / file);
        fs::remove(root / "TAV.V");
        fs::create_directories(root / "files");
        for (int i = 0; i < kFiles; ++i)
            std::ofstream(root / "files" / (std::to_string(i) + ".txt"));
        std::ofstream(root / "TAV.INI", std::ios::binary)
            << "[TAV]\r\nsysver=1\r\ntrgver=1\r\nprogver_h=1\r\nprogver_l=10\r\n"
               "[option]\r\nflag_not_bep1=1\r\nflag_not_mes1=1\r\nmax_datanum1=1\r\n";
        tav::DataSetRecord record{};
        record.number = 1;
        tav::init_data_set(record);
        tav::set_field_text(record.program, "/bin/true");
        tav::set_field_text(record.target_group, (root / "files" / "*.txt").string());
        record.wait_type = 2;
        std::ofstream(root / "TAV.DAT", std::ios::binary)
            .write(reinterpret_cast<const char*>(&record), sizeof record);
    }
    ~ProgramDir() { fs::remove_all(root); }
};

// Built at the first call and shared by both benchmarks, which call it ahead of their timed loops;
// removed when the process exits.
ProgramDir& program_dir() {
    static ProgramDir dir;
    return dir;
}

// Runs argv and waits for it and for every program orphaned to us meanwhile.
int run_all(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        execv(argv[0], argv.data());
        // _exit skips the static destructors, so a failed start does not delete the shared folder
        // from the child; 127 comes back as a failure of the run.
        _exit(127);
    }
    int status = 0, main_status = -1;
    for (;;) {
        pid_t done = wait(&status);
        // Going on past pid until ECHILD is what makes the time cover the orphaned programs too.
        if (done < 0 && errno == ECHILD) break;
        if (done == pid) main_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    return main_status;
}

void BM_TavCommandLine(benchmark::State& state) {
    ProgramDir& dir = program_dir();
    for (auto _ : state) {
        if (run_all({(dir.root / "TAV").string(), "1"}) != 0) state.SkipWithError("TAV failed");
    }
    // Three iterations make 3000 starts; over 6 s of real time the rate is 500.
    state.counters["starts_per_second"] =
        benchmark::Counter(kFiles * state.iterations(), benchmark::Counter::kIsRate);
}
// Real time counts because the work is done in child processes, not in this one.
BENCHMARK(BM_TavCommandLine)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FindExec(benchmark::State& state) {
    ProgramDir& dir = program_dir();
    for (auto _ : state) {
        // No shell is involved, so the pattern and ";" go to find without quoting.
        run_all({"/usr/bin/find", (dir.root / "files").string(), "-name", "*.txt", "-exec",
                 "/bin/true", "{}", ";"});
    }
    state.counters["starts_per_second"] =
        benchmark::Counter(kFiles * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FindExec)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    // Must come before the first run: without it, programs left behind by TAV would go to another
    // parent, and run_all would stop waiting for them once TAV ends.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
