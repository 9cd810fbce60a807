// Program start without a shell: argument splitting, lookup in PATH, posix_spawn, reaping by id.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "platform/platform.h"

// Turns a launch text into a running child process and later collects how it ended. start_program
// converts the name and the arguments to UTF-8, finds the executable, spawns it and, when asked,
// records the id in children, which children_mutex guards. Recorded ids are reaped at the next
// start or by reap_children, while an unrecorded one is left to its caller, who can follow it with
// ended_child and reap_child. Waiting goes by id, so the exit status of a child started elsewhere
// in the host is not taken away.
extern char** environ;

namespace platform {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::mutex children_mutex;
std::vector<pid_t> children;  // started by start_program, not yet reaped

// Drops the children that have ended; the caller holds children_mutex.
void reap_locked() {
    // waitpid gives 0 for a child that still runs, so it stays listed. ECHILD means that its
    // status was already collected, for instance after reap_children_automatically; the id is
    // dropped too, or it would stay listed for good.
    std::erase_if(children, [](pid_t pid) {
        int status = 0;
        pid_t r = waitpid(pid, &status, WNOHANG);
        return r == pid || (r < 0 && errno == ECHILD);
    });
}

// Every result is below 32, so the caller of start_program can tell it from a process id.
int error_code(int error) {
    switch (error) {
        case ENOENT:
            return kErrFileNotFound;
        case ENOTDIR:
            return kErrPathNotFound;
        case EACCES:
        case EPERM:
            return kErrAccessDenied;
        case ENOMEM:
        case EAGAIN:
            return 8;
        case ENOEXEC:
            return 11;
        default:
            return 31;
    }
}

bool is_directory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool is_file(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

// The file to execute for a program named without a directory: the folders of PATH in turn,
// never the current directory unless PATH names it.
std::string find_program(const std::string& name) {
    // The first match that may not be executed. Returning it makes the spawn fail with EACCES,
    // reported as 5, instead of a plain 2 for not found.
    std::string fallback;
    const char* path = getenv("PATH");
    std::string_view dirs = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
    while (true) {
        std::size_t colon = dirs.find(':');
        std::string_view dir = dirs.substr(0, colon);
        // An empty element stands for the current directory: with PATH "/bin::/opt" the name x is
        // tried as /bin/x, ./x and /opt/x. A PATH that is set but empty gives ./x alone.
        std::string candidate = (dir.empty() ? std::string(".") : std::string(dir)) + "/" + name;
        if (is_file(candidate)) {
            if (access(candidate.c_str(), X_OK) == 0) return candidate;
            if (fallback.empty()) fallback = candidate;
        }
        // Must come before the next line: npos + 1 wraps to 0, nothing would be removed and the
        // last folder would be tried forever.
        if (colon == std::string_view::npos) break;
        dirs.remove_prefix(colon + 1);
    }
    return fallback;
}

}  // namespace

bool program_in_path(std::string_view program) {
    std::string host;
    // The test runs on the host form, where '\' has become '/', so bin\tool counts as named with a
    // folder.
    return !program.empty() && host_path(program, host) && host.find('/') == std::string::npos;
}

bool program_executable(std::string_view program, std::string& executable) {
    executable.clear();
    std::string host;
    if (program.empty() || has_drive(program) || !host_path(program, host)) return false;
    // A name with a folder is not checked for existence here; the spawn reports that.
    executable = host.find('/') == std::string::npos ? find_program(host) : host;
    return !executable.empty();
}

std::vector<std::string> split_arguments(std::string_view text) {
    std::vector<std::string> arguments;
    std::size_t i = 0;
    while (true) {
        while (i < text.size() && is_blank(text[i])) ++i;
        if (i >= text.size()) break;
        std::string argument;
        bool quoted = false;
        // Going byte by byte is sound in code page 932: trail bytes start at 0x40, above the
        // blank, the tab and the double quote. Quotes may open in mid-argument, so a"b c"d is the
        // one argument ab cd, and "" alone is an empty argument. An unclosed quote runs to the end
        // of the text.
        for (; i < text.size(); ++i) {
            char c = text[i];
            if (quoted) {
                if (c != '"') {
                    argument += c;
                } else if (i + 1 < text.size() && text[i + 1] == '"') {
                    argument += '"';
                    ++i;
                } else {
                    quoted = false;
                }
            } else if (c == '"') {
                quoted = true;
            } else if (is_blank(c)) {
                break;
            } else {
                argument += c;
            }
        }
        arguments.push_back(std::move(argument));
    }
    return arguments;
}

std::string quote_argument(std::string_view argument) {
    // An empty argument is quoted too, or it would vanish from the line.
    if (!argument.empty() && argument.find_first_of(" \t\"") == std::string_view::npos)
        return std::string(argument);
    // Doubles each inner quote, so say "x" becomes "say ""x""" and split_arguments gives the
    // original back.
    std::string quoted = "\"";
    for (char c : argument) {
        quoted += c;
        if (c == '"') quoted += '"';
    }
    quoted += '"';
    return quoted;
}

int32_t start_program(std::string_view launch_text, std::size_t program_length, bool record_child,
                      int32_t* process_id, const StartOptions* options) {
    // Set before any check, so every error return leaves 0 here.
    if (process_id != nullptr) *process_id = 0;
    {
        // The lock ends with this block because the spawn below takes the same non-recursive mutex
        // again.
        std::lock_guard lock(children_mutex);
        reap_locked();
    }
    if (fault(FaultPoint::Spawn)) return 8;
    // substr throws when its start lies beyond the end, so a length that is too large is cut to
    // the whole text.
    program_length = std::min(program_length, launch_text.size());
    std::string_view program = launch_text.substr(0, program_length);
    if (program.empty()) return kErrFileNotFound;
    if (has_drive(program)) return kErrPathNotFound;
    std::string host_program;
    if (!host_path(program, host_program)) return 31;
    std::string executable;
    if (!program_executable(program, executable)) return kErrFileNotFound;

    std::vector<std::string> arguments{host_program};
    for (const std::string& argument : split_arguments(launch_text.substr(program_length))) {
        std::string converted;
        // A zero byte would silently end the argument early in the child, so the start is refused.
        if (!cp932_to_utf8(argument, converted) || converted.find('\0') != std::string::npos)
            return 31;
        arguments.push_back(std::move(converted));
    }
    // These pointers lead into the strings of arguments, which must stay unchanged until the spawn
    // has returned.
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);

    // Nothing blocked in the child, and SIGPIPE/SIGCHLD back to default: GUI hosts often
    // ignore them, and an ignored disposition would survive the exec.
    posix_spawnattr_t attributes;
    if (posix_spawnattr_init(&attributes) != 0) return 8;
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGCHLD);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    short spawn_flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (options != nullptr && options->own_process_group) {
        // A group of its own, so what it starts can be ended with it.
        posix_spawnattr_setpgroup(&attributes, 0);
        // Group 0 makes the child's own id its group id, so signal_group and group_alive can be
        // given the process id.
        spawn_flags |= POSIX_SPAWN_SETPGROUP;
    }
    posix_spawnattr_setflags(&attributes, spawn_flags);
    // An empty standard input: a started program never reads what was meant for TAV (the
    // answers to its questions, a script fed to it).
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) {
        posix_spawnattr_destroy(&attributes);
        return 8;
    }
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // Both streams through one descriptor, so their order is kept.
    if (options != nullptr && options->output_fd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, options->output_fd, STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, options->output_fd, STDERR_FILENO);
    }

    pid_t pid = -1;
    int error;
    {
        std::lock_guard lock(children_mutex);
        // posix_spawn returns the error number itself. Spawning and recording share one lock, so
        // no other thread sees the list between the two.
        error = posix_spawn(&pid, executable.c_str(), &actions, &attributes, argv.data(), environ);
        if (error == 0 && record_child) children.push_back(pid);
    }
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // A program named in a folder that does not exist is a missing path, not a missing file.
    if (error == ENOENT && executable.find('/') != std::string::npos &&
        !is_directory(executable.substr(0, executable.rfind('/') + 1)))
        return kErrPathNotFound;
    if (error != 0) return error_code(error);
    if (process_id != nullptr) *process_id = pid;
    // The result is raised so that it never looks like an error: id 7 returns 32, while process_id
    // still receives 7.
    return std::max<int32_t>(pid, 32);
}

void reap_children() {
    std::lock_guard lock(children_mutex);
    reap_locked();
}

std::size_t unreaped_children() {
    std::lock_guard lock(children_mutex);
    return children.size();
}

bool reap_child(int pid, ChildStatus& end) {
    end = ChildStatus{};
    if (fault(FaultPoint::Child)) {
        end.known = false;
        return true;  // as if someone else had reaped it: never waited for in vain
    }
    int status = 0;
    pid_t r;
    do {
        r = ::waitpid(pid, &status, WNOHANG);
    } while (r < 0 && errno == EINTR);
    if (r == 0) return false;
    // A failed wait also counts as gone, with known false, so a caller that polls does not go on
    // forever.
    if (r < 0)
        end.known = false;
    else if (WIFSIGNALED(status))
        end.signal = WTERMSIG(status);
    else
        end.exit_status = WEXITSTATUS(status);
    return true;
}

int ended_child() {
    if (fault(FaultPoint::Child)) return -1;
    // Zeroed because waitid also succeeds when children exist but none has ended; si_pid then
    // stays 0, which is the answer for none.
    siginfo_t info{};
    if (::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) != 0) return errno == ECHILD ? 0 : -1;
    return info.si_pid;
}

bool signal_group(int pgid, int signal_number) {
    // kill(-1) would signal every process this user may reach, and kill(0) the caller's own group.
    if (pgid <= 1 || fault(FaultPoint::Child)) return false;
    return ::kill(-pgid, signal_number) == 0;
}

bool group_alive(int pgid) {
    if (pgid <= 1 || fault(FaultPoint::Child)) return false;
    // Signal 0 delivers nothing and merely tests. EPERM means that the group exists but may not be
    // signalled.
    return ::kill(-pgid, 0) == 0 || errno == EPERM;
}

bool make_wake_pipe(int fds[2]) {
    if (fault(FaultPoint::Child) || ::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        fds[0] = fds[1] = -1;
        return false;
    }
    return true;
}

void wait_readable(int fd, int timeout_ms) {
    if (fd < 0 || fault(FaultPoint::Child)) {
        // Sleeping instead of returning at once keeps a polling caller from spinning; a zero or
        // negative timeout becomes 1 ms.
        sleep_milliseconds(std::max(timeout_ms, 1));
        return;
    }
    pollfd poll_fd{fd, POLLIN, 0};
    ::poll(&poll_fd, 1, timeout_ms);
}

bool reap_children_automatically() {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    // Applies to the whole process: a later waitpid for an ended child finds nothing, so
    // reap_child reports known as false.
    action.sa_flags = SA_NOCLDWAIT;
    sigemptyset(&action.sa_mask);
    return sigaction(SIGCHLD, &action, nullptr) == 0;
}

}  // namespace platform
