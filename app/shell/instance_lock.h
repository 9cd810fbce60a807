// Where one TAV per program folder keeps its lock and its local socket: a folder that
// belongs to the user alone, names keyed by the program folder itself (its device and inode,
// and the user), so one folder is one instance however its name is spelt or reached (a
// link, a bind mount) and two folders never share one. The lock is an advisory lock on an
// open file, so it ends with its process, however that ends; a first instance that ends
// normally removes its lock file, and a later start removes those that ended ones left.
#pragma once

#include <string>
#include <string_view>

#include "platform/platform.h"

namespace tav {

// The session's runtime folder ($XDG_RUNTIME_DIR) when it is a directory of the user's own
// with mode 0700; else "tav-<uid>" in $TMPDIR (or /tmp), created with mode 0700 and
// checked the same way. False with the reason when neither passes.
bool private_instance_folder(std::string& folder, std::string& why);

// "tav-", the user, and the device and inode of the program folder (host path) in
// hexadecimal; empty when the folder cannot be found.
std::string instance_name(std::string_view program_folder);

class InstanceLock {
public:
    enum class State { First, HeldByAnother, Unavailable };

    InstanceLock() = default;
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;
    ~InstanceLock();

    // Takes the lock of program_folder without waiting. First: held until this object
    // ends. HeldByAnother: a running process holds it. Unavailable: neither can be told
    // (why() says why).
    State take(std::string_view program_folder);
    const std::string& socket_path() const { return socket_path_; }
    const std::string& why() const { return why_; }

private:
    platform::File file_;
    std::string lock_path_;
    std::string socket_path_;
    std::string why_;
};

}  // namespace tav
