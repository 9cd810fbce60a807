// Watches folders and tells which of their files are complete: a file that a writer closed or
// that was moved in is complete at once; one that is written without being closed is complete
// once it has not changed for the settling time. Bursts of events are gathered into one
// files_ready. Nothing wakes the process while nothing happens.
#pragma once

#include <QObject>
#include <QTimer>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class QSocketNotifier;

namespace platform {
class FolderEvents;
}

namespace tav::watch {

class FolderWatcher : public QObject {
    Q_OBJECT
public:
    enum class AddResult { Added, NotFound, NotAFolder, NotReadable, LimitReached, Failed };

    explicit FolderWatcher(int settle_milliseconds, QObject* parent = nullptr);
    ~FolderWatcher() override;

    // Starts watching a folder (a host path; a trailing '/' is dropped). index is its place
    // among the added folders (the same index for a folder added twice).
    AddResult add_folder(const std::string& host_folder, int& index);
    const std::string& folder(int index) const { return folders_[index].path; }
    bool watching(int index) const { return folders_[index].id >= 0; }
    int folders_watched() const;

    // Host paths of the files that became complete since the last call.
    std::vector<std::string> take_ready();
    // A file that looked complete but changed within the settling time: it becomes ready once
    // it has not changed for that long.
    void recheck_later(const std::string& path);
    // Files written to but not complete yet.
    std::size_t pending() const { return pending_.size(); }
    // How long, at most, files_ready waits to gather a burst.
    static constexpr int kGatherMilliseconds = 10;

signals:
    // take_ready() has files.
    void files_ready();
    // A watched folder was deleted, moved away or unmounted; it is watched no longer.
    void folder_lost(int index);
    // Events were lost: every folder must be listed again (what is in them may be new).
    void overflowed();

private:
    struct Folder {
        std::string path;
        int id = -1;
    };
    void read_events();
    void settle();
    void arm_settle_timer();
    void mark_ready(const std::string& path);
    int index_of_watch(int id) const;

    int settle_ms_;
    std::unique_ptr<platform::FolderEvents> events_;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::vector<Folder> folders_;
    std::unordered_map<std::string, double> pending_;  // path -> monotonic time of last change
    std::unordered_set<std::string> ready_;
    std::vector<std::string> ready_order_;
    QTimer gather_timer_;
    QTimer settle_timer_;
};

}  // namespace tav::watch
