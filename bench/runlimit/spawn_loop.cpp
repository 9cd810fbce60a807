// spawn_loop N PROGRAM: starts PROGRAM N times with posix_spawn without waiting in between
// (each with one file-like argument), prints the seconds that the N starts took, then reaps.
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

extern char** environ;

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: spawn_loop N PROGRAM\n", stderr);
        return 2;
    }
    const int n = std::atoi(argv[1]);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < n; ++i) {
        std::string file = "file" + std::to_string(i);
        char* child_argv[] = {argv[2], file.data(), nullptr};
        pid_t pid;
        if (posix_spawn(&pid, argv[2], nullptr, nullptr, child_argv, environ) != 0) return 1;
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    while (wait(nullptr) > 0) {
    }
    std::printf("%.6f\n", took.count());
    return 0;
}
