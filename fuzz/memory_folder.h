// A folder for the files of a fuzz target that go through the file system: in memory
// (/dev/shm) where the host has it, so that an input costs no disk writes and no flushes.
#pragma once

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace fuzz {

// A new folder named after the target, made once per process and removed at its normal
// end (memory is not left behind); aborts when none can be made.
inline std::string memory_folder(const char* target) {
    std::string base = "/dev/shm";
    struct stat st {};
    if (::stat(base.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
        ::access(base.c_str(), W_OK) != 0) {
        const char* tmpdir = std::getenv("TMPDIR");
        base = tmpdir != nullptr && *tmpdir != 0 ? tmpdir : "/tmp";
    }
    static std::string made = base + "/" + target + "_XXXXXX";
    if (::mkdtemp(made.data()) == nullptr) std::abort();
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(made, ignored);
    });
    return made;
}

}  // namespace fuzz
