// Files: descriptors opened close-on-exec, every operation through the fault seam.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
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

int open_host(const std::string& host, int flags, mode_t mode) {
    int fd;
    do {
        fd = ::open(host.c_str(), flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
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

}  // namespace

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

bool write_file_atomic(std::string_view path, std::string_view content) {
    std::string target;
    if (!host_path(path, target) || target.empty() || target.back() == '/') return false;
    // A link keeps being a link: the file it names, in its own folder, is replaced. A link
    // that names nothing is left alone.
    struct stat link {};
    if (::lstat(target.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        char* resolved = ::realpath(target.c_str(), nullptr);
        if (resolved == nullptr) return false;
        target = resolved;
        std::free(resolved);
    }
    static std::atomic<unsigned> counter{0};
    std::size_t slash = target.rfind('/');
    std::string stem = target.substr(0, slash == std::string::npos ? 0 : slash + 1) + "." +
                       target.substr(slash == std::string::npos ? 0 : slash + 1) + ".tmp";
    if (fault(FaultPoint::Open)) return false;
    remove_abandoned_temporaries(target.substr(0, slash == std::string::npos ? 0 : slash + 1),
                                 stem.substr(slash == std::string::npos ? 0 : slash + 1));
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = stem + std::to_string(getpid()) + "_" + std::to_string(counter++);
        fd = open_host(temporary, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
        if (fd < 0 && errno != EEXIST) return false;
    }
    if (fd < 0) return false;
    // The new content keeps the permissions of the file it replaces.
    struct stat old {};
    if (::stat(target.c_str(), &old) == 0) ::fchmod(fd, old.st_mode & 0777);

    bool ok = true;
    std::size_t done = 0;
    if (fault(FaultPoint::Write)) ok = false;
    while (ok && done < content.size()) {
        ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0)
            ok = false;
        else
            done += static_cast<std::size_t>(n);
    }
    if (ok && (fault(FaultPoint::Sync) || ::fsync(fd) != 0)) ok = false;
    if (fault(FaultPoint::Close)) ok = false;
    if (::close(fd) != 0) ok = false;
    if (ok && (fault(FaultPoint::Rename) || ::rename(temporary.c_str(), target.c_str()) != 0))
        ok = false;
    if (!ok) {
        ::unlink(temporary.c_str());
        return false;
    }
    // Make the rename itself durable; the file is already in place when this fails.
    int dir_fd = open_host(slash == std::string::npos ? "." : target.substr(0, slash + 1),
                           O_RDONLY | O_DIRECTORY, 0);
    if (dir_fd >= 0) {
        ::fsync(dir_fd);
        ::close(dir_fd);
    }
    return true;
}

bool read_file(std::string_view path, std::string& content) {
    content.clear();
    File file;
    if (!file.open(path, File::Mode::Read)) return false;
    char buffer[65536];
    for (;;) {
        long n = file.read(buffer, sizeof buffer);
        if (n < 0) {
            content.clear();
            return false;
        }
        if (n == 0) break;
        content.append(buffer, static_cast<std::size_t>(n));
    }
    return file.close();
}

bool get_attributes(std::string_view path, uint8_t& attribute) {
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
