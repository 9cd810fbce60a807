// The built program as a process, in a temporary program folder of its own (the files of
// kProgramFiles copied from the build), with the recording program's log and a temporary
// directory of its own (the single-instance socket lies there, so such tests run side by
// side).
#pragma once

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/store/dataset.h"
#include "helpers/support.h"
#include "platform/platform.h"

namespace tav_test {

// The files of a program folder, as the build makes it.
inline constexpr const char* kProgramFiles[] = {"TAV", "libVEDA1.so", "libTAVwindows.so", "TAV.V"};

inline constexpr char kCurrentMarkers[] =
    "[TAV]\r\nsysver=1\r\ntrgver=1\r\nprogver_h=1\r\nprogver_l=10\r\n";

struct Outcome {
    bool exited = false;
    int status = -1;       // the exit status, or minus the signal that ended the program
    std::string messages;  // standard output and error, UTF-8
};

// Starts program with the arguments, standard input from /dev/null, standard output and
// error into err_path, in working_dir when given. When above 0, a run that takes longer than
// time_limit_seconds is ended by SIGALRM (a hang shows as a failure).
inline pid_t start_program(const std::string& program, const std::string& err_path,
                           const std::vector<std::string>& arguments,
                           const std::string& working_dir = {}, unsigned time_limit_seconds = 0) {
    std::vector<std::string> copies = arguments;
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int in = open("/dev/null", O_RDONLY);
        const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(in, 0);
        dup2(err, 1);
        dup2(err, 2);
        if (!working_dir.empty() && chdir(working_dir.c_str()) != 0) _exit(126);
        if (time_limit_seconds > 0) alarm(time_limit_seconds);  // kept across exec
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    return pid;
}

// Waits for a started program and for every program it started (their records are complete
// then; a sub-reaper receives them), its outcome with what it wrote to err_path.
inline Outcome wait_program(pid_t pid, const std::string& err_path) {
    int status = 0;
    waitpid(pid, &status, 0);
    while (waitpid(-1, nullptr, 0) > 0) {
    }
    Outcome outcome;
    outcome.exited = WIFEXITED(status);
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    outcome.messages = read_bytes(err_path);  // a host path: it may have no code page 932 form
    return outcome;
}

// start_program, then wait_program.
inline Outcome run_program(const std::string& program, const std::string& err_path,
                           const std::vector<std::string>& arguments,
                           const std::string& working_dir = {}, unsigned time_limit_seconds = 0) {
    return wait_program(
        start_program(program, err_path, arguments, working_dir, time_limit_seconds), err_path);
}

// Polls for a condition that other processes make true, with a guard against a hang.
template <class Condition>
bool eventually(Condition condition, int seconds = 120) {
    for (int i = 0; i < seconds * 1000; ++i) {
        if (condition()) return true;
        timespec pause{0, 1000000};
        nanosleep(&pause, nullptr);
    }
    return false;
}

class ProgramFolder {
public:
    ProgramFolder() {
        for (const char* name : kProgramFiles)
            std::filesystem::copy_file(std::filesystem::path(TAV_PROGRAM_DIR) / name,
                                       std::filesystem::path(dir.path()) / name);
        log = at("recorder.log");
        setenv("RECORDER_LOG", log.c_str(), 1);
        // Started programs that outlive TAV come to us, so we can wait for their records.
        prctl(PR_SET_CHILD_SUBREAPER, 1);
        setenv("TMPDIR", dir.path().c_str(), 1);
        // The program speaks Japanese, whatever the language of the machine that tests it;
        // tests of other languages set their own.
        unsetenv("LANGUAGE");
        setenv("LC_ALL", "C.UTF-8", 1);
    }

    std::string at(const std::string& name) const { return dir.path() + "/" + name; }

    // Runs TAV with the arguments, standard input from /dev/null, and waits for it and for
    // every program it started (their records are complete then). in_folder: started with
    // the program folder as its current directory.
    Outcome run(const std::vector<std::string>& arguments, bool in_folder = false) {
        return run_program(at("TAV"), at("stderr.txt"), arguments,
                           in_folder ? dir.path() : std::string(), time_limit_seconds);
    }

    // TAV with the arguments started, not waited for; finish() waits for it as run() does.
    pid_t start(const std::vector<std::string>& arguments) {
        return start_program(at("TAV"), at("stderr.txt"), arguments, {}, time_limit_seconds);
    }
    Outcome finish(pid_t pid) { return wait_program(pid, at("stderr.txt")); }

    void write_ini(const std::string& text) { dir.file("TAV.INI", text); }
    void write_records(const std::vector<tav::DataSetRecord>& records) {
        std::string bytes;
        for (const auto& r : records) bytes.append(reinterpret_cast<const char*>(&r), sizeof r);
        dir.file("TAV.DAT", bytes);
    }
    static tav::DataSetRecord record(int16_t number) {
        tav::DataSetRecord r{};
        r.number = number;
        tav::init_data_set(r);
        return r;
    }
    // A data set that starts the recording program, with "-x" before and "end" after each
    // file of the group, and no wait.
    static tav::DataSetRecord recorder_set(int16_t number, const std::string& group) {
        tav::DataSetRecord r = record(number);
        tav::set_field_text(r.program, TAV_RECORDER_PATH);
        tav::set_field_text(r.cmd_before, "-x");
        tav::set_field_text(r.cmd_after, "end");
        tav::set_field_text(r.target_group, group);
        r.wait_type = 2;
        return r;
    }
    std::vector<std::vector<std::string>> launches() const {
        return std::filesystem::exists(log) ? read_recorder_log(log)
                                            : std::vector<std::vector<std::string>>{};
    }

    TempDir dir;
    std::string log;
    // When above 0, a run that takes longer is ended by SIGALRM (a hang shows as a failure).
    unsigned time_limit_seconds = 0;
};

}  // namespace tav_test
