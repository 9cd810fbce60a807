// Files: descriptors opened close-on-exec, every operation through the fault seam.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <map>
#include <string>

#include "platform/internal.h"
#include "platform/platform.h"

namespace platform {
namespace {

// Removes the temporaries that earlier writers of the same file left when they were killed
// between writing and renaming: names "<stem><pid>_<n>" whose process no longer exists.
void remove_abandoned_temporaries(const std::string& directory, const std::string& stem_name) {
    DIR* dir = ::opendir(directory.empty() ? "." : directory.c_str());
    if (dir == nullptr) return;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.compare(0, stem_name.size(), stem_name) != 0) continue;
        char* end = nullptr;
        const long pid = std::strtol(name.c_str() + stem_name.size(), &end, 10);
        if (pid <= 0 || end == nullptr || *end != '_' || pid == getpid()) continue;
        if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
        ::unlink((directory + name).c_str());
    }
    ::closedir(dir);
}

// Opening never blocks: a FIFO without a writer or a device must not hang the caller, and
// reading or writing it later fails rather than waits. A regular file is not affected.
int open_host(const std::string& host, int flags, mode_t mode) {
    int fd;
    do {
        fd = ::open(host.c_str(), flags | O_CLOEXEC | O_NONBLOCK, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

bool same_file(const struct stat& st, const FileId& id) {
    return static_cast<uint64_t>(st.st_dev) == id.device &&
           static_cast<uint64_t>(st.st_ino) == id.inode;
}

// Unlinks a host name only while it holds the file id; unlinking never follows a link.
bool unlink_if_same(const std::string& host, const FileId& id) {
    struct stat st {};
    if (::lstat(host.c_str(), &st) != 0 || !same_file(st, id)) return false;
    return ::unlink(host.c_str()) == 0;
}

// The file that a host path leads to through symbolic links, and its status; the path itself
// when it is no link, or does not exist yet (exists false). False for a loop or a link that
// cannot be read.
bool follow_links(std::string path, std::string& file, struct stat& st, bool& exists) {
    for (int hop = 0; hop < 40; ++hop) {
        if (::lstat(path.c_str(), &st) != 0) {
            if (errno != ENOENT) return false;
            exists = false;
            file = path;
            return true;
        }
        if (!S_ISLNK(st.st_mode)) {
            exists = true;
            file = path;
            return true;
        }
        std::string link(PATH_MAX, '\0');
        const ssize_t length = ::readlink(path.c_str(), link.data(), link.size());
        if (length <= 0 || static_cast<std::size_t>(length) >= link.size()) return false;
        link.resize(static_cast<std::size_t>(length));
        if (link.front() != '/') {
            const std::size_t slash = path.rfind('/');
            link = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + link;
        }
        path = std::move(link);
    }
    return false;
}

// The last component of a path, trailing separators ignored.
std::string_view last_component(std::string_view path) {
    while (path.size() > 1 && (path.back() == '/' || path.back() == '\\') &&
           detail::last_separator(path) == path.size() - 1)
        path.remove_suffix(1);
    std::size_t separator = detail::last_separator(path);
    return separator == std::string_view::npos ? path : path.substr(separator + 1);
}

bool stat_host(std::string_view path, std::string& host, struct stat& st) {
    return host_path(path, host) && !host.empty() && ::stat(host.c_str(), &st) == 0;
}

// The whole files of keep_whole_files_in_memory, by path as written.
struct MemoryFiles {
    std::string folder;  // ending with a separator
    std::map<std::string, std::string, std::less<>> files;
};
MemoryFiles* memory_files = nullptr;

// True when path is written in the memory folder (compared as written: the seam serves a
// fuzz target, which names its files alike each time).
bool in_memory_folder(std::string_view path) {
    return memory_files != nullptr &&
           path.substr(0, memory_files->folder.size()) == memory_files->folder;
}

// The text held for a path in the memory folder; nullptr when it holds none (create: an
// empty one is made).
std::string* in_memory(std::string_view path, bool create) {
    auto found = memory_files->files.find(path);
    if (found == memory_files->files.end()) {
        if (!create) return nullptr;
        found = memory_files->files.emplace(std::string(path), std::string()).first;
    }
    return &found->second;
}

}  // namespace

void keep_whole_files_in_memory(std::string_view folder) {
    static MemoryFiles files;
    files.folder = folder;
    if (files.folder.empty() || (files.folder.back() != '/' && files.folder.back() != '\\'))
        files.folder += '/';
    files.files.clear();
    memory_files = &files;
}

File::File(File&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

File::~File() {
    if (fd_ >= 0) ::close(fd_);
}

bool File::open(std::string_view path, Mode mode) {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (fault(FaultPoint::Open)) return false;
    std::string host;
    if (!host_path(path, host) || host.empty()) return false;
    int flags = O_RDONLY;
    mode_t permissions = 0666;
    switch (mode) {
        case Mode::Read:
            flags = O_RDONLY;
            break;
        case Mode::Write:
            flags = O_WRONLY | O_CREAT | O_TRUNC;
            break;
        case Mode::ReadWrite:
            flags = O_RDWR;
            break;
        case Mode::CreateNew:
            flags = O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW;
            permissions = 0600;
            break;
    }
    fd_ = open_host(host, flags, permissions);
    return fd_ >= 0;
}

long File::read(void* buffer, std::size_t size) {
    if (fd_ < 0 || fault(FaultPoint::Read)) return -1;
    std::size_t done = 0;
    while (done < size) {
        ssize_t n = ::read(fd_, static_cast<char*>(buffer) + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return static_cast<long>(done);
}

bool File::write_all(const void* data, std::size_t size) {
    if (fd_ < 0 || fault(FaultPoint::Write)) return false;
    std::size_t done = 0;
    while (done < size) {
        ssize_t n = ::write(fd_, static_cast<const char*>(data) + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool File::seek(uint64_t offset) {
    if (fd_ < 0 || fault(FaultPoint::Seek)) return false;
    return ::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) == static_cast<off_t>(offset);
}

// The length is found the DOS way, by seeking, so the seek fault covers it too.
bool File::size(uint64_t& bytes) const {
    if (fd_ < 0 || fault(FaultPoint::Seek)) return false;
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return false;
    bytes = static_cast<uint64_t>(st.st_size);
    return true;
}

bool File::sync() {
    if (fd_ < 0 || fault(FaultPoint::Sync)) return false;
    return ::fsync(fd_) == 0;
}

bool File::close() {
    if (fd_ < 0) return false;
    bool failed = fault(FaultPoint::Close);
    // Never retried on EINTR: the descriptor is gone after the first call on Linux.
    if (::close(fd_) != 0) failed = true;
    fd_ = -1;
    return !failed;
}

bool File::identity(FileId& id) const {
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) return false;
    id.device = static_cast<uint64_t>(st.st_dev);
    id.inode = static_cast<uint64_t>(st.st_ino);
    return true;
}

bool File::is_directory() const {
    struct stat st {};
    return fd_ >= 0 && ::fstat(fd_, &st) == 0 && S_ISDIR(st.st_mode);
}

bool File::is_regular_file(uint64_t* bytes) const {
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    if (bytes != nullptr) *bytes = static_cast<uint64_t>(st.st_size);
    return true;
}

bool File::truncate() {
    if (fd_ < 0 || fault(FaultPoint::Truncate)) return false;
    return ::ftruncate(fd_, 0) == 0 && ::lseek(fd_, 0, SEEK_SET) == 0;
}

Replacement::~Replacement() { abandon(); }

bool Replacement::begin(std::string_view path, Check check) {
    abandon();
    if (fault(FaultPoint::Open)) return false;
    std::string host;
    if (!host_path(path, host) || host.empty() || host.back() == '/') return false;
    std::string target;
    struct stat old {};
    bool exists = false;
    if (!follow_links(host, target, old, exists)) return false;
    if (exists) {
        if (!S_ISREG(old.st_mode)) return false;
        // The rename would pass over the file's own permissions, which a write must not.
        if (check == Check::Writable &&
            ((old.st_mode & S_IWUSR) == 0 ||
             ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0))
            return false;
    }

    const std::size_t slash = target.rfind('/');
    const std::string directory = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    std::string name = target.substr(slash == std::string::npos ? 0 : slash + 1);
    // A long name leaves no room for the suffix: such files share one stem.
    if (name.size() > 200) name = "tav-long-name";
    const std::string stem = "." + name + ".tmp";
    remove_abandoned_temporaries(directory, stem);

    static std::atomic<unsigned> counter{0};
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = directory + stem + std::to_string(getpid()) + "_" + std::to_string(counter++);
        // Nobody else may open the new content before it is complete and has its mode.
        fd = open_host(temporary, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, exists ? 0600 : 0666);
        if (fd < 0 && errno != EEXIST) return false;
    }
    if (fd < 0) return false;
    file_.fd_ = fd;
    struct stat made {};
    if (::fstat(fd, &made) != 0) {
        ::close(fd);
        file_.fd_ = -1;
        ::unlink(temporary.c_str());
        return false;
    }
    id_ = FileId{static_cast<uint64_t>(made.st_dev), static_cast<uint64_t>(made.st_ino)};
    adjust_owner_ = exists && (made.st_uid != old.st_uid || made.st_gid != old.st_gid);
    temporary_ = std::move(temporary);
    target_ = std::move(target);
    adjust_mode_ = exists;
    mode_ = old.st_mode & 07777;
    owner_ = old.st_uid;
    group_ = old.st_gid;
    return true;
}

bool Replacement::write_all(const void* data, std::size_t size) {
    return !temporary_.empty() && file_.write_all(data, size);
}

bool Replacement::sync() { return !temporary_.empty() && file_.sync(); }

namespace {

// Makes a rename in the folder of path durable. False when the folder could not be synced.
bool sync_folder_of(const std::string& path) {
    if (fault(FaultPoint::FolderSync)) return false;
    const std::size_t slash = path.rfind('/');
    const int dir_fd = open_host(slash == std::string::npos ? "." : path.substr(0, slash + 1),
                                 O_RDONLY | O_DIRECTORY, 0);
    if (dir_fd < 0) return false;
    const bool synced = ::fsync(dir_fd) == 0;
    ::close(dir_fd);
    return synced;
}

}  // namespace

bool Replacement::commit() {
    if (temporary_.empty() || !file_.is_open()) return false;
    bool ok = true;
    if (adjust_mode_) {
        // The owner only where it can be given (as root); changing it first keeps the mode.
        if (adjust_owner_ && ::fchown(file_.fd_, owner_, group_) != 0 && errno != EPERM) ok = false;
        if (::fchmod(file_.fd_, mode_) != 0) ok = false;
    }
    if (!file_.close()) ok = false;
    if (ok && (fault(FaultPoint::Rename) || ::rename(temporary_.c_str(), target_.c_str()) != 0))
        ok = false;
    if (!ok) {
        abandon();
        return false;
    }
    temporary_.clear();
    // The file is already in place when this fails, so the commit stands.
    sync_folder_of(target_);
    return true;
}

void Replacement::abandon() {
    if (file_.is_open()) {
        ::close(file_.fd_);
        file_.fd_ = -1;
    }
    if (!temporary_.empty()) unlink_if_same(temporary_, id_);
    temporary_.clear();
}

ReplaceWay replace_way(std::string_view path) {
    std::string host, target;
    struct stat st {};
    bool exists = false;
    if (!host_path(path, host) || host.empty() || !follow_links(host, target, st, exists) ||
        !exists || !S_ISREG(st.st_mode))
        return ReplaceWay::Rename;
    if (st.st_nlink > 1) return ReplaceWay::InPlace;
    const std::size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash + 1);
    return ::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0
               ? ReplaceWay::Rename
               : ReplaceWay::InPlace;
}

bool write_file_atomic(std::string_view path, std::string_view content) {
    if (in_memory_folder(path)) {
        *in_memory(path, true) = content;
        return true;
    }
    Replacement replacement;
    return replacement.begin(path) && replacement.write_all(content.data(), content.size()) &&
           replacement.sync() && replacement.commit();
}

namespace {
FileStamp stamp_of(const struct stat& st) {
    FileStamp stamp;
    stamp.id = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
    stamp.size = static_cast<uint64_t>(st.st_size);
    stamp.modified_ns = int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec;
    stamp.changed_ns = int64_t{st.st_ctim.tv_sec} * 1000000000 + st.st_ctim.tv_nsec;
    return stamp;
}
}  // namespace

bool file_stamp(std::string_view path, FileStamp& stamp) {
    if (in_memory_folder(path)) return false;
    std::string host;
    struct stat st {};
    if (!stat_host(path, host, st)) return false;
    stamp = stamp_of(st);
    return true;
}

bool File::stamp(FileStamp& stamp) const {
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) return false;
    stamp = stamp_of(st);
    return true;
}

bool read_file(std::string_view path, std::string& content, std::optional<FileStamp>* stamp) {
    content.clear();
    if (stamp != nullptr) stamp->reset();
    if (in_memory_folder(path)) {
        const std::string* held = in_memory(path, false);
        if (held != nullptr) content = *held;
        return held != nullptr;
    }
    File file;
    if (!file.open(path, File::Mode::Read)) return false;
    // Only a regular file has a whole content; a FIFO or a device would give whatever comes.
    uint64_t expected = 0;
    if (!file.is_regular_file(&expected)) return false;
    FileStamp read_stamp;
    const bool stamped = stamp != nullptr && file.stamp(read_stamp);
    // Read straight into the text, in blocks of at most 64 KB; a short block is the end (the
    // byte beyond the expected length shows the end without one more read).
    constexpr std::size_t kBlock = 65536;
    content.resize(static_cast<std::size_t>(expected) + 1);
    std::size_t at = 0;
    for (;;) {
        if (at == content.size()) content.resize(at + kBlock);  // it grew meanwhile
        const std::size_t wanted = std::min(kBlock, content.size() - at);
        const long n = file.read(content.data() + at, wanted);
        if (n < 0) {
            content.clear();
            return false;
        }
        at += static_cast<std::size_t>(n);
        if (static_cast<std::size_t>(n) < wanted) break;
    }
    content.resize(at);
    if (!file.close()) return false;
    if (stamped) *stamp = read_stamp;
    return true;
}

bool get_attributes(std::string_view path, uint8_t& attribute) {
    if (in_memory_folder(path)) {
        attribute = 0;
        return in_memory(path, false) != nullptr;
    }
    std::string host;
    struct stat st {};
    if (!stat_host(path, host, st)) return false;
    std::string_view name = last_component(path);
    attribute = detail::attribute_of(st, name);
    return true;
}

bool clear_attributes(std::string_view path) {
    if (fault(FaultPoint::Chmod)) return false;
    std::string host;
    struct stat st {};
    if (!stat_host(path, host, st)) return false;
    if ((st.st_mode & S_IWUSR) != 0) return true;
    return ::chmod(host.c_str(), (st.st_mode & 07777) | S_IWUSR) == 0;
}

bool remove_file_if_same(std::string_view path, const FileId& id) {
    if (fault(FaultPoint::Remove)) return false;
    std::string host;
    return host_path(path, host) && !host.empty() && unlink_if_same(host, id);
}

bool clear_attributes_if_same(std::string_view path, const FileId& id) {
    if (fault(FaultPoint::Chmod)) return false;
    std::string host;
    if (!host_path(path, host) || host.empty()) return false;
    // A descriptor of the name itself (never of what a link names) pins the file checked.
    const int fd = ::open(host.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && same_file(st, id);
    if (ok && (st.st_mode & S_IWUSR) == 0) {
        const std::string pinned = "/proc/self/fd/" + std::to_string(fd);
        ok = ::chmod(pinned.c_str(), (st.st_mode & 07777) | S_IWUSR) == 0;
    }
    ::close(fd);
    return ok;
}

bool remove_file(std::string_view path) {
    if (fault(FaultPoint::Remove)) return false;
    std::string host;
    if (!host_path(path, host) || host.empty()) return false;
    return ::unlink(host.c_str()) == 0;
}

// As on DOS, an existing target is never replaced: the rename fails instead.
bool rename_file(std::string_view from, std::string_view to) {
    if (fault(FaultPoint::Rename)) return false;
    std::string host_from, host_to;
    if (!host_path(from, host_from) || !host_path(to, host_to) || host_from.empty() ||
        host_to.empty())
        return false;
    if (::renameat2(AT_FDCWD, host_from.c_str(), AT_FDCWD, host_to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without RENAME_NOREPLACE: check first, then rename.
    struct stat st {};
    if (::lstat(host_to.c_str(), &st) == 0) return false;
    return ::rename(host_from.c_str(), host_to.c_str()) == 0;
}

}  // namespace platform
