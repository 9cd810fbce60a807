// Files and folders of the user's own, and local sockets: every host call passes the fault
// seam, so the tests can make each one fail.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <string.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "platform/platform.h"

namespace platform {

namespace {

// Opens files and folders and accepts them only after looking at type, owner, links or mode, and
// sets up non-blocking local sockets. The functions that open a File store the descriptor first
// and then examine it through that File, so the checks concern what was opened and not what the
// path may name later. Files are compared by device and inode, which lets a caller notice that a
// name has passed to another file. Where a why text is taken, a refusal fills it with the path and
// the cause.
std::string reason(const std::string& path, const char* what) { return path + ": " + what; }

// The path must leave room for its terminating zero: with the 108 bytes that Linux gives sun_path,
// 107 bytes fit and 108 are refused.
bool fill_address(const std::string& path, sockaddr_un& address) {
    address = sockaddr_un{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

}  // namespace

// Repeats pread until size bytes are there or the file ends, so a short count means the end of the
// file. With 60 bytes left and size 100, the first round gives 60, the next 0, and the result is
// 60. An error in a later round gives -1 although part of the buffer is already filled. The file
// position does not move.
long File::read_at(uint64_t offset, void* buffer, std::size_t size) {
    if (fd_ < 0 || fault(FaultPoint::Read)) return -1;
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd_, static_cast<char*>(buffer) + done, size - done,
                                  static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return static_cast<long>(done);
}

bool File::truncate_to(uint64_t bytes) {
    if (fd_ < 0 || fault(FaultPoint::Truncate)) return false;
    return ::ftruncate(fd_, static_cast<off_t>(bytes)) == 0;
}

// Tries at least once, so a wait_ms of 0 means a single attempt. The lock belongs to the open file
// description: two separate opens of one file exclude each other even within one process.
bool File::lock(int wait_ms) {
    if (fd_ < 0) return false;
    if (fault(FaultPoint::Lock)) {
        errno = EIO;
        return false;
    }
    // Short waits: writers hold the lock for one write at a time, and a long pause would
    // let the others take it again and again.
    const double until = monotonic_seconds() + wait_ms / 1000.0;
    for (;;) {
        if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) return true;
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK || monotonic_seconds() >= until) return false;
        sleep_milliseconds(1);
    }
}

void File::unlock() {
    if (fd_ >= 0) ::flock(fd_, LOCK_UN);
}

namespace {

File::Status status_of(const struct stat& st) {
    File::Status out;
    out.id = FileId{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
    out.bytes = static_cast<uint64_t>(st.st_size);
    out.owner = st.st_uid;
    out.links = st.st_nlink;
    out.regular = S_ISREG(st.st_mode);
    return out;
}

}  // namespace

bool File::status(Status& out) const {
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) return false;
    out = status_of(st);
    return true;
}

// Emptying comes last and is not left to O_TRUNC in the open, because then a file of another user
// or one with a second name would lose its content before the checks could refuse it. A missing
// file is created, and on failure file ends up as an empty File.
bool open_own_file(const std::string& host_path, OwnContent how, File& file, std::string& why) {
    file = File();
    if (fault(FaultPoint::Open)) {
        why = reason(host_path, "cannot be opened");
        return false;
    }
    int fd;
    do {
        // O_NOFOLLOW makes a link in the last component fail with ELOOP, which gets its own text
        // below. O_NONBLOCK keeps a special file from holding up the open before the type check
        // can refuse it.
        fd = ::open(host_path.c_str(),
                    O_RDWR | O_CREAT | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY,
                    0644);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        why = reason(host_path, errno == ELOOP ? "is a symbolic link" : ::strerror(errno));
        return false;
    }
    file.fd_ = fd;
    File::Status st;
    if (!file.status(st)) {
        why = reason(host_path, ::strerror(errno));
    } else if (!st.regular) {
        why = reason(host_path, "is no regular file");
    } else if (st.owner != ::geteuid()) {
        why = reason(host_path, "belongs to another user");
    } else if (st.links != 1) {
        // With a second name, writing here would also change the file seen under that other name.
        why = reason(host_path, "has more than one name (a hard link)");
    } else if (how == OwnContent::Replace && !file.truncate_to(0)) {
        why = reason(host_path, "cannot be emptied");
    } else {
        return true;
    }
    file = File();
    return false;
}

// O_EXCL makes an existing name a failure, so the descriptor always belongs to a file made by this
// call. The caller owns it and has to close it.
int create_private_file(const std::string& host_path) {
    if (fault(FaultPoint::Open)) return -1;
    int fd;
    do {
        fd = ::open(host_path.c_str(),
                    O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

void close_descriptor(int fd) {
    if (fd >= 0) ::close(fd);
}

// Unlike open_own_file(), this follows symbolic links and does not ask who owns the file; only the
// type counts. O_NONBLOCK lets a FIFO without a writer open at once, so that it can be refused.
bool open_regular_file(const std::string& host_path, File& file) {
    file = File();
    if (fault(FaultPoint::Open)) return false;
    int fd;
    do {
        fd = ::open(host_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return false;
    file.fd_ = fd;
    if (file.is_regular_file()) return true;
    file = File();
    return false;
}

// lstat looks at the name itself: a symbolic link to the file has an inode of its own and does not
// match.
bool names_file(const std::string& host_path, const FileId& id) {
    struct stat st {};
    return ::lstat(host_path.c_str(), &st) == 0 && static_cast<uint64_t>(st.st_dev) == id.device &&
           static_cast<uint64_t>(st.st_ino) == id.inode;
}

bool name_status(const std::string& host_path, File::Status& out) {
    struct stat st {};
    if (::lstat(host_path.c_str(), &st) != 0) return false;
    out = status_of(st);
    return true;
}

// False has several causes: the name is gone, it now belongs to another file, or unlink failed.
bool remove_host_if_same(const std::string& host_path, const FileId& id) {
    if (fault(FaultPoint::Remove)) return false;
    return names_file(host_path, id) && ::unlink(host_path.c_str()) == 0;
}

bool rename_host(const std::string& from, const std::string& to) {
    if (fault(FaultPoint::Rename)) {
        errno = EIO;
        return false;
    }
    return ::rename(from.c_str(), to.c_str()) == 0;
}

const char* folder_problem_text(FolderProblem problem) {
    switch (problem) {
        case FolderProblem::None:
            return "usable";
        case FolderProblem::Unreadable:
            return "cannot be read or made";
        case FolderProblem::Link:
            return "is a symbolic link";
        case FolderProblem::NoFolder:
            return "is no folder";
        case FolderProblem::OtherOwner:
            return "belongs to another user";
        case FolderProblem::OthersMayWrite:
            return "can be written by other users";
        case FolderProblem::NotPrivate:
            return "is not for this user alone (mode 0700)";
    }
    return "cannot be used";
}

// The first failing test decides the answer, and lstat is needed for a link to be seen at all.
// Mode 0755 is usable by default but NotPrivate with exact_0700; mode 0770 is OthersMayWrite
// either way. errno tells the cause only for Unreadable.
FolderProblem check_own_folder(const std::string& host_path, bool exact_0700) {
    struct stat st {};
    if (fault(FaultPoint::MakeFolder)) {
        errno = EIO;
        return FolderProblem::Unreadable;
    }
    if (::lstat(host_path.c_str(), &st) != 0) return FolderProblem::Unreadable;
    if (S_ISLNK(st.st_mode)) return FolderProblem::Link;
    if (!S_ISDIR(st.st_mode)) return FolderProblem::NoFolder;
    if (st.st_uid != ::geteuid()) return FolderProblem::OtherOwner;
    if ((st.st_mode & 0022) != 0) return FolderProblem::OthersMayWrite;
    if (exact_0700 && (st.st_mode & 0777) != 0700) return FolderProblem::NotPrivate;
    return FolderProblem::None;
}

FolderProblem make_own_folder(const std::string& host_path, bool exact_0700) {
    if (fault(FaultPoint::MakeFolder)) {
        errno = EIO;
        return FolderProblem::Unreadable;
    }
    // An existing entry is no error yet; the check that follows decides whether it is a folder of
    // this user with a fitting mode.
    if (::mkdir(host_path.c_str(), 0700) != 0 && errno != EEXIST) return FolderProblem::Unreadable;
    return check_own_folder(host_path, exact_0700);
}

bool make_folder(const std::string& host_path) {
    if (fault(FaultPoint::MakeFolder)) return false;
    if (::mkdir(host_path.c_str(), 0700) == 0) return true;
    struct stat st {};
    // errno is tested before stat can overwrite it. stat follows links, so a link to a folder is
    // accepted here, unlike in check_own_folder().
    return errno == EEXIST && ::stat(host_path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int listen_local(const std::string& path, std::string& why) {
    sockaddr_un address{};
    if (!fill_address(path, address)) {
        why = reason(path, "the name is too long for a local socket");
        return -1;
    }
    if (fault(FaultPoint::Socket)) {
        why = reason(path, "no socket can be made");
        return -1;
    }
    ::unlink(path.c_str());
    // bind fails on a name that exists, hence the unlink before it. The mode is set between bind
    // and listen: until listen runs, connections are refused, so no client gets in under the wider
    // mode.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    const bool ok = fd >= 0 &&
                    ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
                    ::chmod(path.c_str(), S_IRUSR | S_IWUSR) == 0 && ::listen(fd, 16) == 0;
    if (ok) return fd;
    // The chain stops at the first failing step, so errno still names that step; the text is taken
    // before close can change it.
    why = reason(path, ::strerror(errno));
    if (fd >= 0) ::close(fd);
    return -1;
}

int accept_local(int listener) {
    if (fault(FaultPoint::Socket)) {
        errno = EMFILE;
        return -1;
    }
    int fd;
    do {
        // Flags of the listener do not pass to the accepted socket on Linux, so they are given
        // again. With nobody waiting, a non-blocking listener gives -1 with EAGAIN.
        fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

int connect_local(const std::string& path, int timeout_ms) {
    sockaddr_un address{};
    if (!fill_address(path, address) || fault(FaultPoint::Socket)) return -1;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return fd;
    // A full backlog (a first instance that does not accept) answers EAGAIN at once.
    if (errno == EINPROGRESS) {
        pollfd writable{fd, POLLOUT, 0};
        int error = 0;
        socklen_t length = sizeof error;
        // Writable only means that the attempt is over, not that it succeeded; SO_ERROR holds the
        // result. A timeout leaves poll at 0 and ends in -1.
        if (::poll(&writable, 1, timeout_ms) == 1 &&
            ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0)
            return fd;
    }
    ::close(fd);
    return -1;
}

}  // namespace platform
