// Folder events over inotify: what appears, is written, moves in or goes away in watched
// folders. The descriptor never blocks; the caller polls it (a socket notifier).
#include <errno.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cstring>

#include "platform/platform.h"

namespace platform {

namespace {

// Turns the inotify records of watched folders into FolderEvent values. open() makes the one
// non-blocking descriptor that watch(), unwatch() and read() share, so it has to come first; the
// id that watch() returns comes back in the events of that folder. read() drains the queue and
// passes each record's mask through kind_of(), which picks one kind or drops the record.
constexpr uint32_t kFolderMask = IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_MODIFY | IN_DELETE |
                                 IN_MOVED_FROM | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT |
                                 IN_ONLYDIR | IN_DONT_FOLLOW | IN_EXCL_UNLINK;

// The order of the tests matters: a record about the watched folder itself can carry IN_ISDIR, so
// the loss of the folder is tested before subfolders are dropped. IN_CREATE | IN_ISDIR gives
// false, IN_DELETE_SELF | IN_ISDIR gives FolderGone. IN_IGNORED also follows unwatch(), so that
// ends in a FolderGone too.
bool kind_of(uint32_t mask, FolderEvent::Kind& kind) {
    if (mask & IN_Q_OVERFLOW)
        kind = FolderEvent::Overflow;
    else if (mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT | IN_IGNORED))
        kind = FolderEvent::FolderGone;
    else if (mask & IN_ISDIR)
        return false;  // subfolders are not targets
    else if (mask & IN_CLOSE_WRITE)
        kind = FolderEvent::Written;
    else if (mask & IN_MOVED_TO)
        kind = FolderEvent::MovedIn;
    else if (mask & IN_CREATE)
        kind = FolderEvent::Created;
    else if (mask & IN_MODIFY)
        kind = FolderEvent::Modified;
    else if (mask & (IN_DELETE | IN_MOVED_FROM))
        kind = FolderEvent::Removed;
    else
        return false;
    return true;
}

}  // namespace

FolderEvents::~FolderEvents() { close(); }

bool FolderEvents::open() {
    close();
    if (fault(FaultPoint::Open)) return false;
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    return fd_ >= 0;
}

void FolderEvents::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

int FolderEvents::watch(std::string_view host_folder, int& error) {
    error = 0;
    if (fd_ < 0) {
        error = EBADF;
        return -1;
    }
    if (fault(FaultPoint::Open)) {
        error = EIO;
        return -1;
    }
    std::string folder(host_folder);
    int id = inotify_add_watch(fd_, folder.c_str(), kFolderMask);
    if (id < 0) error = errno;
    return id;
}

void FolderEvents::unwatch(int id) {
    if (fd_ >= 0 && id >= 0) inotify_rm_watch(fd_, id);
}

bool FolderEvents::read(std::vector<FolderEvent>& events) {
    if (fd_ < 0) return false;
    alignas(inotify_event) char buffer[16384];
    for (;;) {
        if (fault(FaultPoint::Read)) return false;
        ssize_t got = ::read(fd_, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            // An empty queue is the normal end and counts as success. On other errors the events
            // already appended stay in the vector.
            return errno == EAGAIN || errno == EWOULDBLOCK;
        }
        if (got == 0) return true;
        for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= got;) {
            inotify_event header;
            std::memcpy(&header, buffer + at, sizeof header);
            const char* name = buffer + at + sizeof header;
            at += static_cast<ssize_t>(sizeof header + header.len);
            FolderEvent event;
            if (!kind_of(header.mask, event.kind)) continue;
            event.watch = header.wd;
            // The kernel pads the name with zero bytes up to len, so the name ends at the first
            // zero.
            if (header.len > 0) event.name.assign(name, strnlen(name, header.len));
            events.push_back(std::move(event));
        }
    }
}

}  // namespace platform
