/*
 * Turns raw folder events into a list of finished files. The notifier calls read_events, which
 * either marks a file ready or puts it in pending_ with the time of its change; settle_timer_
 * later moves quiet files from there to the ready list through mark_ready. gather_timer_ then
 * emits files_ready, and the receiver collects the paths with take_ready. A lost folder stays in
 * folders_ with id -1, so the indices of the others do not shift.
 */
#include "app/watch/folder_watcher.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <algorithm>
#include <cmath>

#include "platform/platform.h"

namespace tav::watch {

FolderWatcher::FolderWatcher(int settle_milliseconds, QObject* parent)
    : QObject(parent),
      settle_ms_(std::max(0, settle_milliseconds)),
      events_(std::make_unique<platform::FolderEvents>()) {
    gather_timer_.setSingleShot(true);
    gather_timer_.setInterval(kGatherMilliseconds);
    connect(&gather_timer_, &QTimer::timeout, this, [this] {
        if (!ready_order_.empty()) emit files_ready();
    });
    settle_timer_.setSingleShot(true);
    settle_timer_.setTimerType(Qt::PreciseTimer);
    connect(&settle_timer_, &QTimer::timeout, this, &FolderWatcher::settle);
}

FolderWatcher::~FolderWatcher() = default;

FolderWatcher::AddResult FolderWatcher::add_folder(const std::string& host_folder, int& index) {
    // Without its trailing slash a symbolic link is seen by lstat as the link itself, hence
    // NotAFolder, and the path compares equal to an earlier one.
    std::string path = host_folder;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    // A lost folder does not match, so adding it again makes a new entry with a new index.
    for (std::size_t i = 0; i < folders_.size(); ++i)
        if (folders_[i].path == path && folders_[i].id >= 0) {
            index = static_cast<int>(i);
            return AddResult::Added;
        }
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return errno == EACCES ? AddResult::NotReadable : AddResult::NotFound;
    if (!S_ISDIR(st.st_mode)) return AddResult::NotAFolder;
    if (::access(path.c_str(), R_OK | X_OK) != 0) return AddResult::NotReadable;
    if (events_->descriptor() < 0) {
        if (!events_->open()) return errno == EMFILE ? AddResult::LimitReached : AddResult::Failed;
        notifier_ = std::make_unique<QSocketNotifier>(events_->descriptor(), QSocketNotifier::Read);
        connect(notifier_.get(), &QSocketNotifier::activated, this, &FolderWatcher::read_events);
    }
    int error = 0;
    int id = events_->watch(path, error);
    if (id < 0) {
        if (error == ENOSPC) return AddResult::LimitReached;
        if (error == EACCES) return AddResult::NotReadable;
        if (error == ENOENT) return AddResult::NotFound;
        return AddResult::Failed;
    }
    // watch may hand back an id already in the list; that entry and its path are then kept, as two
    // entries could not share the events of one id.
    index = index_of_watch(id);
    if (index < 0) {
        folders_.push_back({path, id});
        index = static_cast<int>(folders_.size()) - 1;
    }
    return AddResult::Added;
}

int FolderWatcher::folders_watched() const {
    return static_cast<int>(
        std::count_if(folders_.begin(), folders_.end(), [](const Folder& f) { return f.id >= 0; }));
}

int FolderWatcher::index_of_watch(int id) const {
    for (std::size_t i = 0; i < folders_.size(); ++i)
        if (folders_[i].id == id) return static_cast<int>(i);
    return -1;
}

std::vector<std::string> FolderWatcher::take_ready() {
    std::vector<std::string> out;
    out.swap(ready_order_);
    // Forgetting the set lets a file that completes again be reported again.
    ready_.clear();
    return out;
}

void FolderWatcher::recheck_later(const std::string& path) {
    pending_[path] = platform::monotonic_seconds();
    arm_settle_timer();
}

void FolderWatcher::mark_ready(const std::string& path) {
    // path must not refer to a key inside pending_, as this erase would leave it dangling; settle
    // therefore passes copies.
    pending_.erase(path);
    if (ready_.insert(path).second) ready_order_.push_back(path);
    // A running timer is left alone: restarting it for each file would let a steady stream put
    // files_ready off without end.
    if (!gather_timer_.isActive()) gather_timer_.start();
}

void FolderWatcher::read_events() {
    std::vector<platform::FolderEvent> events;
    bool ok = events_->read(events);
    bool overflow = false;
    const double now = platform::monotonic_seconds();
    for (const platform::FolderEvent& event : events) {
        // Handled before the lookup, since an id of -1 would match a lost folder.
        if (event.kind == platform::FolderEvent::Overflow) {
            overflow = true;
            continue;
        }
        int index = index_of_watch(event.watch);
        if (index < 0) continue;
        if (event.kind == platform::FolderEvent::FolderGone) {
            // Cleared before the signal, so a slot already sees watching(index) as false.
            folders_[index].id = -1;
            std::string prefix = folders_[index].path + "/";
            std::erase_if(pending_, [&](const auto& p) { return p.first.starts_with(prefix); });
            emit folder_lost(index);
            continue;
        }
        std::string path = folders_[index].path + "/" + event.name;
        switch (event.kind) {
            case platform::FolderEvent::Written:
            case platform::FolderEvent::MovedIn:
                mark_ready(path);
                break;
            case platform::FolderEvent::Created:
            case platform::FolderEvent::Modified:
                pending_[path] = now;
                break;
            case platform::FolderEvent::Removed:
                pending_.erase(path);
                // A file deleted before it was collected is withdrawn from both ready containers,
                // which must hold the same paths.
                if (ready_.erase(path) != 0) std::erase(ready_order_, path);
                break;
            default:
                break;
        }
    }
    arm_settle_timer();
    if (overflow) emit overflowed();
    if (!ok) {
        // The descriptor failed: nothing more will come from it, which a watch must hear of.
        notifier_.reset();
        events_->close();
        for (std::size_t i = 0; i < folders_.size(); ++i)
            if (folders_[i].id >= 0) {
                folders_[i].id = -1;
                emit folder_lost(static_cast<int>(i));
            }
    }
}

void FolderWatcher::arm_settle_timer() {
    if (pending_.empty()) {
        settle_timer_.stop();
        return;
    }
    double oldest =
        std::min_element(pending_.begin(), pending_.end(), [](const auto& a, const auto& b) {
            return a.second < b.second;
        })->second;
    // The wait is rounded up so that the timer does not fire early: last change 5.0, settling 2000
    // ms and now 6.2501 leave 749.9 ms, which becomes 750.
    double wait = oldest + settle_ms_ / 1000.0 - platform::monotonic_seconds();
    settle_timer_.start(std::max(0, static_cast<int>(std::ceil(wait * 1000.0))));
}

void FolderWatcher::settle() {
    // The half millisecond absorbs rounding: with 2000 ms and now 10.0, due is 8.0005, so a change
    // at 8.0003 counts as settled.
    const double due = platform::monotonic_seconds() - settle_ms_ / 1000.0 + 0.0005;
    std::vector<std::string> settled;
    for (const auto& [path, changed] : pending_)
        if (changed <= due) settled.push_back(path);
    // The map has no order; sorting makes files that settle together come out by path.
    std::sort(settled.begin(), settled.end());
    for (const std::string& path : settled) mark_ready(path);
    arm_settle_timer();
}

}  // namespace tav::watch
