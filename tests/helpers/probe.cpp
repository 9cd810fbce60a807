// A started program that says when it ran: appends "start NS PID" and "end NS PID" (NS on
// the monotonic clock, common to all processes) to the file named by PROBE_LOG. Its last
// argument names a file holding "SLEEP_MS STATUS SIGNAL": it sleeps that long, then ends
// with that status, or by that signal when it is not 0.
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

void note(const char* what) {
    const char* path = getenv("PROBE_LOG");
    if (path == nullptr) return;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    char line[96];
    const int n = std::snprintf(line, sizeof line, "%s %lld %d\n", what,
                                now.tv_sec * 1000000000LL + now.tv_nsec, int(getpid()));
    const int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return;
    if (write(fd, line, static_cast<size_t>(n)) != n) {
        // The test sees a missing line.
    }
    close(fd);
}

}  // namespace

int main(int argc, char** argv) {
    note("start");
    long sleep_ms = 0;
    int status = 0, signal_number = 0;
    if (argc > 1) {
        if (FILE* f = std::fopen(argv[argc - 1], "r")) {
            if (std::fscanf(f, "%ld %d %d", &sleep_ms, &status, &signal_number) < 1) sleep_ms = 0;
            std::fclose(f);
        }
    }
    timespec pause{sleep_ms / 1000, (sleep_ms % 1000) * 1000000L};
    while (nanosleep(&pause, &pause) != 0) {
    }
    note("end");
    if (signal_number > 0) {
        signal(signal_number, SIG_DFL);
        raise(signal_number);
    }
    return status;
}
