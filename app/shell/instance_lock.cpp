#include "app/shell/instance_lock.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>

namespace tav {

namespace {

// A directory (not a link) owned by the user, which nobody else may enter.
bool private_directory(const std::string& path, std::string& why) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        why = path + ": " + ::strerror(errno);
        return false;
    }
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 0777) != 0700) {
        why = path + " is not a folder of this user's alone (mode 0700)";
        return false;
    }
    return true;
}

}  // namespace

bool private_instance_folder(std::string& folder, std::string& why) {
    std::string runtime_why;
    const char* runtime = ::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/') {
        if (private_directory(runtime, runtime_why)) {
            folder = runtime;
            return true;
        }
    }
    const char* tmp = ::getenv("TMPDIR");
    const std::string base = tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp";
    const std::string own = base + "/tav-" + std::to_string(::getuid());
    if (::mkdir(own.c_str(), 0700) != 0 && errno != EEXIST) {
        why = own + ": " + ::strerror(errno);
        return false;
    }
    if (!private_directory(own, why)) {
        if (!runtime_why.empty()) why = runtime_why + "; " + why;
        return false;
    }
    folder = own;
    return true;
}

std::string instance_name(std::string_view program_folder) {
    // FNV-1a: stable across builds, so every copy of TAV finds the same name.
    uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : program_folder) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    char text[32];
    std::snprintf(text, sizeof text, "tav-%016llx", static_cast<unsigned long long>(hash));
    return text;
}

InstanceLock::~InstanceLock() {
    if (fd_ >= 0) ::close(fd_);
}

InstanceLock::State InstanceLock::take(std::string_view program_folder) {
    std::string folder;
    if (!private_instance_folder(folder, why_)) return State::Unavailable;
    const std::string base = folder + "/" + instance_name(program_folder);
    socket_path_ = base + ".sock";
    const std::string lock_path = base + ".lock";
    int fd;
    do {
        fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        why_ = lock_path + ": " + ::strerror(errno);
        return State::Unavailable;
    }
    int locked;
    do {
        locked = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked == 0) {
        fd_ = fd;
        return State::First;
    }
    const int error = errno;
    ::close(fd);
    if (error == EWOULDBLOCK) return State::HeldByAnother;
    why_ = lock_path + ": " + ::strerror(error);
    return State::Unavailable;
}

}  // namespace tav
