// Records the arguments it was started with, for tests of program start.
// One record per run, appended with a single write so concurrent runs never interleave:
//   "ARGC <n>\n" then "<byte length> <bytes>\n" for each argv[i] from argv[0].
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
    if (const char* log = std::getenv("RECORDER_LOG"); log != nullptr && *log != '\0') {
        std::string record = "ARGC " + std::to_string(argc) + "\n";
        for (int i = 0; i < argc; ++i) {
            std::size_t length = std::strlen(argv[i]);
            record += std::to_string(length);
            record += ' ';
            record.append(argv[i], length);
            record += '\n';
        }
        int fd = open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (fd < 0) return 120;
        ssize_t written = write(fd, record.data(), record.size());
        close(fd);
        if (written != static_cast<ssize_t>(record.size())) return 121;
    }
    if (const char* status = std::getenv("RECORDER_EXIT"); status != nullptr && *status != '\0')
        return std::atoi(status);
    return 0;
}
