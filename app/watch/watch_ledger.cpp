/*
 * Decides which files a watch starts, by comparing a file's size and modification time with those
 * of its last launch. WatchPass::decide takes the stamp, asks the ledger's wants and records the
 * launch itself, so an unchanged file matched twice in a pass starts once. The ledger is held by
 * reference, must outlive the pass and carries the state from one pass to the next.
 */
#include "app/watch/watch_ledger.h"

#include <sys/stat.h>

namespace tav::watch {

bool stamp_of(std::string_view host_path, FileStamp& stamp) {
    struct stat st {};
    if (::stat(std::string(host_path).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    stamp.size = static_cast<uint64_t>(st.st_size);
    stamp.modified_ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return true;
}

void WatchLedger::record_launch(const std::string& path, const FileStamp& stamp,
                                const std::vector<std::string>& linked_names) {
    launched_[path] = stamp;
    // path itself is left out, as wants would then refuse it for good.
    for (const std::string& name : linked_names)
        if (!name.empty() && name != path) linked_.insert(name);
}

bool WatchLedger::wants(const std::string& path, const FileStamp& stamp) const {
    if (linked_.count(path) != 0) return false;
    auto found = launched_.find(path);
    return found == launched_.end() || !(found->second == stamp);
}

void WatchLedger::record_seen(const std::string& path) {
    FileStamp stamp;
    if (stamp_of(path, stamp)) record_launch(path, stamp, {});
}

WatchPass::WatchPass(WatchLedger& ledger, Kind kind, std::vector<std::string> arrived,
                     int64_t now_ns, int64_t settle_ns)
    : ledger_(ledger),
      kind_(kind),
      arrived_(arrived.begin(), arrived.end()),
      now_ns_(now_ns),
      settle_ns_(settle_ns) {}

WatchPass::Decision WatchPass::decide(const std::string& path,
                                      const std::vector<std::string>& linked_names) {
    if (kind_ == Kind::Arrived && arrived_.count(path) == 0) return Decision::Skip;
    FileStamp stamp;
    if (!stamp_of(path, stamp) || !ledger_.wants(path, stamp)) return Decision::Skip;
    // With a settling time of 2 s, a file changed 1.5 s ago is NotYet, and stays unrecorded so
    // that a later pass can still launch it.
    if (kind_ == Kind::Everything && now_ns_ - stamp.modified_ns < settle_ns_)
        return Decision::NotYet;
    ledger_.record_launch(path, stamp, linked_names);
    return Decision::Launch;
}

}  // namespace tav::watch
