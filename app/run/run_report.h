// What a run tells whoever shows it: the outcome once it has ended, the notices on the way,
// and the questions it needs answered. The run itself shows nothing; a presenter of the shell
// (the window's or the command line's) turns these into boxes, a beep, a line.
#pragma once

#include <QString>
#include <string_view>

#include "app/store/dataset.h"

namespace tav {

// The end of one run of a data set (the run command's, or the command line's).
struct RunReport {
    enum class Outcome {
        ProgramNotFound,  // refused before the engine: the program cannot be started
        Failed,           // the engine or a program of the run failed
        Ended,            // ended normally, stopped, or found no file
    };
    Outcome outcome = Outcome::Ended;
    // With ProgramNotFound: the program is a name without a folder, looked up in PATH only.
    bool looked_up_in_path = false;
    // The counts of the run as one line; empty when it did not reach the engine.
    QString summary;
    // The record as it ran (its texts cut at their fields' last bytes); valid while the
    // report is being shown.
    const DataSetRecord* record = nullptr;
};

// Something a run has to tell while it goes on or as it ends, before its outcome.
struct RunNotice {
    enum class Kind {
        LogUnwritable,          // the run log could not be written; the run went on without
        OutputNotKept,          // subject: why the programs' output could not be kept
        ClusterProblem,         // subject: what kept the run from Slurm, or Slurm's words
        WatchFolderMissing,     // subject: the entry or folder a watch cannot find
        WatchNothingToWatch,    // the target group names no folder
        WatchFolderUnreadable,  // subject: the folder
        WatchLimitReached,      // subject: the folder that went over the system's limit
        WatchFailed,            // subject: the folder
        WatchFolderLost,        // subject: the watched folder that went away
    };
    Kind kind;
    QString subject;
};

// The questions a run asks; the presenter answers them (a box, the terminal). Without one,
// every answer is no.
class RunQuestions {
public:
    virtual ~RunQuestions() = default;
    // After a launch of a data set that asks: true goes on. started_file is code page 932.
    virtual bool go_on_after_launch(std::string_view started_file) = 0;
    // A force stop of a run on Slurm: true cancels its jobs too.
    virtual bool cancel_cluster_jobs() = 0;
};

}  // namespace tav
