// time_all PROGRAM [ARGUMENTS...]: runs the program and prints the seconds until it and
// every process it left behind have ended (this process adopts them as a subreaper), so
// launchers that do not wait for their last programs are measured to the same end.
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>

extern char** environ;

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: time_all PROGRAM [ARGUMENTS...]\n", stderr);
        return 2;
    }
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[1], nullptr, nullptr, argv + 1, environ) != 0) {
        std::perror("time_all");
        return 2;
    }
    int status = 0, first_status = 0;
    pid_t ended;
    while ((ended = wait(&status)) > 0)
        if (ended == pid) first_status = status;
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::printf("%.6f\n", took.count());
    return WIFEXITED(first_status) ? WEXITSTATUS(first_status) : 1;
}
