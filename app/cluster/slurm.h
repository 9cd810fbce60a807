// Speaking to a Slurm cluster through its own commands (sbatch, squeue, scancel, sacct,
// found on PATH; no Slurm library): one job array per run, each task running one command
// line given as a POSIX shell line, the tasks' states read back, the array cancelled.
// Knows nothing of data sets or of the run log: the run controller feeds it and is told
// what happened.
#pragma once

#include <QDateTime>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tav::cluster {

// The commands as found on PATH; sacct may be missing (a cluster without accounting).
struct SlurmCommands {
    std::string sbatch, squeue, scancel, sacct;
};
// Looks the commands up on PATH. Nothing, with the names that are missing in missing, when
// one of sbatch, squeue and scancel cannot be found.
std::optional<SlurmCommands> find_slurm_commands(std::string& missing);

// One job array as TAV submits it.
struct ArrayRequest {
    // One POSIX shell line per task (UTF-8): the program and its arguments, each quoted as
    // the dry run prints it. Task i (from 1) runs line i - 1.
    std::vector<std::string> task_lines;
    int throttle = 0;                        // tasks at once (%N); 0 no limit
    std::optional<int> time_limit_seconds;   // --time
    std::string output;                      // --output; empty: /dev/null
    std::vector<std::string> extra_options;  // the user's own options, before TAV's
    std::string work_dir;                    // --chdir
    std::string job_name;                    // --job-name
};

// Slurm's filename pattern (for --output) of a file per array task in folder: the task's
// index zero-padded to digits, then suffix. Nothing when folder cannot be named to Slurm
// (a backslash anywhere turns all of Slurm's replacements off).
std::optional<std::string> task_file_pattern(std::string_view folder, int digits,
                                             std::string_view suffix);

// The batch script of a request: a shell script in which array task i executes task line
// i - 1 and nothing else.
std::string batch_script(const ArrayRequest& request);
// The arguments of sbatch for a request (the script comes on standard input). The user's
// options come first, so that TAV's own (--array, --output, ...) are the ones that count.
std::vector<std::string> sbatch_arguments(const ArrayRequest& request);

// What a command said: its status (-1 when it could not be run or did not end in time),
// standard output and standard error.
struct CommandResult {
    int status = -1;
    std::string out;
    std::string err;
    bool ok() const { return status == 0; }
    // Slurm's own message: standard error, else standard output, trimmed.
    std::string message() const;
};
// Runs program with arguments (no shell), input on its standard input, waiting at most
// timeout_seconds.
CommandResult run_command(const std::string& program, const std::vector<std::string>& arguments,
                          std::string_view input = {}, int timeout_seconds = 60);

struct Submission {
    std::string job_id;  // the array job's id; empty when sbatch refused the job
    std::string message;
};
// Submits the request's job array (sbatch --parsable).
Submission submit(const SlurmCommands& commands, const ArrayRequest& request);
// scancel of the whole array; Slurm's message when it failed, empty otherwise.
std::string cancel(const SlurmCommands& commands, const std::string& job_id);

// One array task as Slurm reports it.
struct TaskState {
    int task = 0;       // the array index, from 1
    std::string state;  // Slurm's state word (PENDING, RUNNING, COMPLETED, TIMEOUT, ...)
    bool ended = false;
    bool started = false;            // it has run or runs (a start time is known)
    std::optional<int> exit_status;  // when it ended by exiting
    int signal = 0;                  // the signal that ended it, 0 when none
    QDateTime start, end;            // local times, invalid when unknown
    // Ended by exiting with status 0 in the state COMPLETED.
    bool succeeded() const;
};
// Whether a state word is one in which a task has ended for good.
bool is_final_state(std::string_view state);
// The lines of the squeue query that follow_once() runs (see squeue_arguments); lines that
// do not parse are skipped.
std::vector<TaskState> parse_squeue(std::string_view text);
// The lines of sacct -P -n -o JobID,State,ExitCode,Start,End for an array job id.
std::vector<TaskState> parse_sacct(std::string_view text, const std::string& job_id);
std::vector<std::string> squeue_arguments(const std::string& job_id);

// Follows one job array until every task has ended: one squeue query at a time, the first a
// moment after the start, then less often while nothing changes (from min_interval up to
// max_interval seconds), never busily. Tasks that squeue no longer knows are asked of sacct
// when the cluster has it. Each task is reported once when it starts and once when it ends.
class ArrayFollower : public QObject {
    Q_OBJECT
public:
    struct Timing {
        double min_interval = 2.0;
        double max_interval = 15.0;
        double growth = 1.5;
        // Seconds without an answer (the controller away, restarting or overloaded) after
        // which following gives up with Slurm's last message; till then it keeps asking.
        double give_up_after = 120.0;
    };
    ArrayFollower(SlurmCommands commands, std::string job_id, int task_count, Timing timing,
                  QObject* parent = nullptr);
    ArrayFollower(SlurmCommands commands, std::string job_id, int task_count,
                  QObject* parent = nullptr)
        : ArrayFollower(std::move(commands), std::move(job_id), task_count, Timing{}, parent) {}

    void start();
    void stop();  // no further query
    bool following() const { return following_; }
    const std::string& job_id() const { return job_id_; }
    int ended_count() const { return ended_count_; }
    int queries() const { return queries_; }
    // The interval before the next query, in seconds.
    double interval() const { return interval_; }

    // One query now, its news reported; false when the query failed.
    bool follow_once();

signals:
    void task_started(const tav::cluster::TaskState& task);
    void task_ended(const tav::cluster::TaskState& task);
    void all_ended();
    // Following gave up: Slurm could not be asked (its message).
    void failed(const QString& message);

private:
    void take(const TaskState& task, bool& changed);
    void schedule();

    SlurmCommands commands_;
    std::string job_id_;
    int task_count_;
    Timing timing_;
    QTimer timer_;
    double interval_;
    bool following_ = false;
    QElapsedTimer answered_;  // since the last answer (or the start)
    int queries_ = 0;
    int ended_count_ = 0;
    // Per task: 0 not yet seen to start, 1 started, 2 ended (bytes: 10,000 tasks stay small).
    std::vector<unsigned char> seen_;
};

}  // namespace tav::cluster
