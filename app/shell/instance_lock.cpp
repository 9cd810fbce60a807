#include "app/shell/instance_lock.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace tav {

namespace {

constexpr std::string_view kLockSuffix = ".lock";
constexpr std::string_view kSocketSuffix = ".sock";

// A directory (not a link) owned by the user, which nobody else may enter.
bool private_directory(const std::string& path, std::string& why) {
    const platform::FolderProblem problem = platform::check_own_folder(path, true);
    if (problem == platform::FolderProblem::None) return true;
    why = path + ": " +
          (problem == platform::FolderProblem::Unreadable ? std::string(::strerror(errno))
                                                          : platform::folder_problem_text(problem));
    return false;
}

// Removes the lock files (and sockets) that instances which ended abnormally left in
// folder: a lock that can be taken has no holder. A start that opened such a file just
// before it went finds that out after taking its lock (take() checks the name still holds
// its file) and starts again.
void remove_abandoned_locks(const std::string& folder, const std::string& own_lock) {
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!name.starts_with("tav-") || !name.ends_with(kLockSuffix)) continue;
        const std::string path = folder + "/" + name;
        if (path == own_lock) continue;
        platform::File lock;
        std::string why;
        if (!platform::open_own_file(path, platform::OwnContent::Append, lock, why) ||
            !lock.lock(0))
            continue;
        platform::FileId id;
        if (lock.identity(id) && platform::remove_host_if_same(path, id)) {
            const std::string socket =
                path.substr(0, path.size() - kLockSuffix.size()) + std::string(kSocketSuffix);
            ::unlink(socket.c_str());
        }
    }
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
    if (platform::make_own_folder(own, true) == platform::FolderProblem::Unreadable) {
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
    struct stat st {};
    if (::stat(std::string(program_folder).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return {};
    char text[80];
    std::snprintf(text, sizeof text, "tav-%u-%llx-%llx", static_cast<unsigned>(::getuid()),
                  static_cast<unsigned long long>(st.st_dev),
                  static_cast<unsigned long long>(st.st_ino));
    return text;
}

InstanceLock::~InstanceLock() {
    // Still held: no other start can have taken this file, so its name goes first.
    platform::FileId id;
    if (file_.is_open() && file_.identity(id)) {
        if (!socket_path_.empty()) ::unlink(socket_path_.c_str());
        platform::remove_host_if_same(lock_path_, id);
    }
}

InstanceLock::State InstanceLock::take(std::string_view program_folder) {
    std::string folder;
    if (!private_instance_folder(folder, why_)) return State::Unavailable;
    const std::string name = instance_name(program_folder);
    if (name.empty()) {
        why_ = std::string(program_folder) + ": the program folder cannot be found";
        return State::Unavailable;
    }
    const std::string base = folder + "/" + name;
    socket_path_ = base + std::string(kSocketSuffix);
    lock_path_ = base + std::string(kLockSuffix);
    remove_abandoned_locks(folder, lock_path_);
    for (int attempt = 0; attempt < 8; ++attempt) {
        if (!platform::open_own_file(lock_path_, platform::OwnContent::Append, file_, why_))
            return State::Unavailable;
        if (!file_.lock(0)) {
            const int error = errno;
            file_ = platform::File();
            if (error == EWOULDBLOCK) return State::HeldByAnother;
            why_ = lock_path_ + ": " + ::strerror(error);
            return State::Unavailable;
        }
        // The file locked must still be the one of that name: an ending instance, or a
        // start that cleared abandoned locks, may have removed it meanwhile.
        platform::FileId id;
        if (file_.identity(id) && platform::names_file(lock_path_, id)) return State::First;
        file_ = platform::File();
    }
    why_ = lock_path_ + ": keeps being replaced";
    return State::Unavailable;
}

}  // namespace tav
