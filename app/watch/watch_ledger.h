// What a watch has launched, so that a file runs once per content and a program's own named
// output never starts it again. Paths are host paths.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace tav::watch {

// The content of a file as far as a watch tells it apart: an attribute change keeps it.
struct FileStamp {
    uint64_t size = 0;
    int64_t modified_ns = 0;
    bool operator==(const FileStamp&) const = default;
};

// The stamp of a host path; false when it is gone or no regular file.
bool stamp_of(std::string_view host_path, FileStamp& stamp);

class WatchLedger {
public:
    // path was launched with that content; linked_names are the names the data set derives
    // from it (the program's output), which are never launched for.
    void record_launch(const std::string& path, const FileStamp& stamp,
                       const std::vector<std::string>& linked_names);
    // True when path should be launched: neither a linked name of a launch nor launched
    // already with the same content.
    bool wants(const std::string& path, const FileStamp& stamp) const;
    // Without launching: path as it is now counts as launched (the files that exist when a
    // watch begins with new files only). Nothing is recorded when it is gone.
    void record_seen(const std::string& path);
    bool is_linked_output(const std::string& path) const { return linked_.count(path) != 0; }
    std::size_t launched_files() const { return launched_.size(); }

private:
    std::unordered_map<std::string, FileStamp> launched_;
    std::unordered_set<std::string> linked_;
};

// The decision for each file that the engine yields in one pass of a watch over the target
// group: the engine matches, the pass only says which matching files start now.
class WatchPass {
public:
    enum class Kind {
        Everything,  // the first pass, and a pass after lost events: every file not launched
        Arrived      // the files the watcher found complete
    };
    // now_ns: the wall-clock time of the pass, for files still being written (Everything).
    WatchPass(WatchLedger& ledger, Kind kind, std::vector<std::string> arrived, int64_t now_ns,
              int64_t settle_ns);
    enum class Decision { Launch, Skip, NotYet };
    // NotYet: the file changed within the settling time and may still be written; the watcher
    // should look at it again later. Launch records the launch in the ledger.
    Decision decide(const std::string& path, const std::vector<std::string>& linked_names);

private:
    WatchLedger& ledger_;
    Kind kind_;
    std::unordered_set<std::string> arrived_;
    int64_t now_ns_;
    int64_t settle_ns_;
};

}  // namespace tav::watch
