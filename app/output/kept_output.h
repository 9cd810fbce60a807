// The kept output of the programs: TAV.OUT beside TAV.LOG holds a folder per run (names that
// sort in the order the runs started) and in it one file per launch ("000001.out", in launch
// order). A started program writes its standard output and error there itself, through one
// descriptor, so the order is kept and nothing already written is lost when TAV is killed.
#pragma once

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <string>

namespace tav {
struct AppSettings;
}

namespace tav::output {

inline constexpr char kFolderName[] = "TAV.OUT";
inline constexpr uint64_t kDefaultFileLimit = 1024 * 1024;         // a launch's file
inline constexpr uint64_t kDefaultTotalLimit = 100 * 1024 * 1024;  // TAV.OUT in all

struct Bounds {
    uint64_t file = kDefaultFileLimit;
    uint64_t total = kDefaultTotalLimit;
};
// The bounds that the settings give (TAV.INI's section option: out_limit_kb1, out_total_mb1;
// a value that is no number, or 0 or less, gives the default).
Bounds bounds_from_settings(const AppSettings& settings);

// The line a cut file ends with.
std::string dropped_line(uint64_t dropped, uint64_t limit);

// A launch's file is named by its Seq in this many digits (zero-padded) and this suffix.
inline constexpr int kLaunchNameDigits = 6;
inline constexpr char kLaunchNameSuffix[] = ".out";
std::string launch_file_name(int seq);

// One run's share of TAV.OUT.
class RunOutput {
public:
    // log_folder: the host path of TAV.LOG's folder. TAV.OUT is made there (mode 0700) when
    // missing; a TAV.OUT that is a file, a link, or a folder of another user or that others
    // may write is not used. The oldest run folders are then removed whole until what is
    // left is within bounds.total, and the run's own folder is made.
    RunOutput(const std::string& log_folder, int data_set, const QDateTime& start, Bounds bounds);
    RunOutput(const RunOutput&) = delete;
    RunOutput& operator=(const RunOutput&) = delete;

    // A file for one launch, made new (mode 0600, never through a link).
    struct Launch {
        int fd = -1;            // for the program's standard output and error; -1 none
        std::string host_path;  // of the file
        QString relative;       // its path relative to the log's folder ("TAV.OUT/…")
    };
    // A launch's file, or one with fd -1 when it cannot be made (why_not() then says why).
    Launch open_launch(int seq);
    // Closes the descriptor once the program has it.
    static void close_launch(Launch& launch);
    // After the program ended: a file above the limit is cut to it and ends with a line that
    // says how much was dropped.
    static void finish_file(const std::string& host_path, uint64_t limit);

    // For launches whose files another makes (a cluster's node): the host path of the run's
    // folder (empty when none could be made) and the names of its files.
    const std::string& folder() const { return folder_; }
    std::string host_path(int seq) const;
    QString relative_path(int seq) const;
    // No launch of the run can keep its output, for this reason.
    void give_up(std::string why);

    uint64_t file_limit() const { return bounds_.file; }
    // Empty while every launch kept its output; else the first reason it could not.
    const std::string& why_not() const { return why_not_; }
    // True the first time it is asked after a launch could not keep its output.
    bool failure_to_report();

private:
    Bounds bounds_;
    std::string folder_;  // host path of the run's folder; empty when none could be made
    QString relative_folder_;
    std::string why_not_;
    bool reported_ = false;
};

// The start of a kept file for the log window: at most max_bytes, and whether more follows.
struct FilePart {
    QString text;
    bool whole = true;
    bool readable = false;
};
FilePart read_part(const std::string& host_path, uint64_t max_bytes);

}  // namespace tav::output
