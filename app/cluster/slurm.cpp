/*
 * Runs a job array by starting Slurm's commands as child processes and reading their text.
 * submit() pipes a generated script into sbatch and gives the job id that cancel() and
 * ArrayFollower then need. Each command goes through run_command(), which blocks the calling
 * thread until the program ends or its time is up. In ArrayFollower a timer tick runs
 * follow_once(), which parses what squeue or sacct printed into TaskState values; take() compares
 * them with seen_ and turns them into signals. The next tick is set only after the query has
 * returned.
 */
#include "app/cluster/slurm.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QProcess>
#include <algorithm>
#include <array>
#include <cstdlib>
#include <sstream>

namespace tav::cluster {

namespace {

// The fields of the squeue query, in order, each wide enough for what it holds and followed
// by a blank, so that a line splits at its blanks (no field holds one).
constexpr const char* kSqueueFormat =
    "ArrayTaskID:12 ,State:24 ,exit_code:12 ,StartTime:20 ,EndTime:20 ";

// Tries the folders of PATH in order and returns the first regular file the user may execute, or
// an empty string. The file type is tested because X_OK also holds for a folder that can be
// searched.
std::string find_on_path(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string_view rest = path != nullptr ? path : "";
    while (true) {
        const std::size_t colon = rest.find(':');
        std::string folder(rest.substr(0, colon));
        // An empty entry is the current folder, as in the shell: "/usr/bin:" gives "/usr/bin" and
        // then ".". An unset PATH acts as one empty entry.
        if (folder.empty()) folder = ".";
        const std::string candidate = folder + "/" + name;
        struct stat info {};
        if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
            ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        // Tested after the entry has been tried, so that the last one, which no colon follows, is
        // looked at too.
        if (colon == std::string_view::npos) return {};
        rest.remove_prefix(colon + 1);
    }
}

// The words are views into the text behind line and must not outlive it. A run of blanks is one
// separator, so the padding of the squeue columns gives no empty words.
std::vector<std::string_view> split_blanks(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t pos = 0;
    while (pos < line.size()) {
        while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
        const std::size_t begin = pos;
        while (pos < line.size() && line[pos] != ' ' && line[pos] != '\t') ++pos;
        if (pos > begin) words.push_back(line.substr(begin, pos - begin));
    }
    return words;
}

// Accepts plain digits only: "N/A", "-1" and "3.batch" give nothing, which is how the parsers
// recognise lines to skip.
std::optional<int> parse_number(std::string_view text) {
    // Nine digits reach 999999999 at most, which fits a 32-bit int, so the multiplication below
    // cannot overflow.
    if (text.empty() || text.size() > 9) return std::nullopt;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

// Text that is no ISO time, such as "N/A", gives an invalid QDateTime; the parsers take that as an
// unknown time.
QDateTime parse_time(std::string_view text) {
    return QDateTime::fromString(
        QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())), Qt::ISODate);
}

// A last line without a newline is passed on too, and a final newline adds no empty line after it.
template <class Each>
void for_each_line(std::string_view text, Each each) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        each(text.substr(pos, end - pos));
        pos = end + 1;
    }
}

std::string trimmed(std::string text) {
    const auto blank = [](unsigned char c) {
        return c == ' ' || c == '\n' || c == '\r' || c == '\t';
    };
    while (!text.empty() && blank(text.back())) text.pop_back();
    std::size_t first = 0;
    while (first < text.size() && blank(text[first])) ++first;
    return text.substr(first);
}

}  // namespace

// Each name is paired with the member it fills. The search goes on after a failure, so that
// missing names them together, as in "sbatch, scancel".
std::optional<SlurmCommands> find_slurm_commands(std::string& missing) {
    SlurmCommands commands;
    missing.clear();
    const std::array<std::pair<const char*, std::string*>, 3> needed = {
        {{"sbatch", &commands.sbatch},
         {"squeue", &commands.squeue},
         {"scancel", &commands.scancel}}};
    for (const auto& [name, place] : needed) {
        *place = find_on_path(name);
        if (place->empty()) missing += (missing.empty() ? "" : ", ") + std::string(name);
    }
    // May stay empty without being an error: follow_once() then does not ask the accounting.
    commands.sacct = find_on_path("sacct");
    if (!missing.empty()) return std::nullopt;
    return commands;
}

// Folder "/out/50%", 4 digits and suffix ".txt" give "/out/50%%/%4a.txt". A backslash in suffix is
// refused just as one in folder is.
std::optional<std::string> task_file_pattern(std::string_view folder, int digits,
                                             std::string_view suffix) {
    if (folder.find('\\') != std::string_view::npos || suffix.find('\\') != std::string_view::npos)
        return std::nullopt;
    // A "%" of the names stands for itself as "%%".
    const auto escaped = [](std::string_view text) {
        std::string out;
        for (char c : text) {
            if (c == '%') out += '%';
            out += c;
        }
        return out;
    };
    return escaped(folder) + "/%" + std::to_string(digits) + "a" + escaped(suffix);
}

// Makes one case branch per task, such as "1) exec prog arg ;;". The lines go in as they are, so
// each must already be quoted shell text.
std::string batch_script(const ArrayRequest& request) {
    std::string script =
        "#!/bin/sh\n"
        "# Written by TAV: array task N runs command line N, as TAV's dry run gives it.\n"
        "case \"$SLURM_ARRAY_TASK_ID\" in\n";
    std::size_t size = script.size();
    // Only an estimate to spare reallocations: the text around a line takes 11 characters, and the
    // rest leaves room for the task number.
    for (const std::string& line : request.task_lines) size += line.size() + 24;
    script.reserve(size + 128);
    int task = 0;
    for (const std::string& line : request.task_lines) {
        script += std::to_string(++task);
        // exec replaces the shell, so the program's own exit status or signal becomes that of the
        // batch script, which is what the parsers later read.
        script += ") exec ";
        script += line;
        script += " ;;\n";
    }
    // Reached when no branch matches the index. 127 is the status a shell gives for a command it
    // cannot find.
    script +=
        "esac\n"
        "echo \"TAV: array task $SLURM_ARRAY_TASK_ID has no command line\" >&2\n"
        "exit 127\n";
    return script;
}

std::vector<std::string> sbatch_arguments(const ArrayRequest& request) {
    std::vector<std::string> arguments = request.extra_options;
    arguments.push_back("--parsable");
    // Indices count from 1 like the branches of batch_script(): three lines with a throttle of 2
    // give "--array=1-3%2". There must be at least one line, since none would give the range 1-0.
    std::string array = "--array=1-" + std::to_string(request.task_lines.size());
    if (request.throttle > 0) array += "%" + std::to_string(request.throttle);
    arguments.push_back(array);
    // Written as minutes:seconds, so 90 gives "--time=1:30". Zero and less are raised to 1,
    // because Slurm takes a limit of 0 as no limit.
    if (request.time_limit_seconds) {
        // Slurm counts whole minutes; a limit of some seconds is at least one of them.
        const int seconds = std::max(*request.time_limit_seconds, 1);
        arguments.push_back("--time=" + std::to_string(seconds / 60) + ":" +
                            std::to_string(seconds % 60));
    }
    // Given even when no output is wanted, since Slurm would otherwise write a file per task of
    // its own.
    arguments.push_back("--output=" + (request.output.empty() ? "/dev/null" : request.output));
    if (!request.work_dir.empty()) arguments.push_back("--chdir=" + request.work_dir);
    if (!request.job_name.empty()) arguments.push_back("--job-name=" + request.job_name);
    return arguments;
}

std::string CommandResult::message() const {
    std::string text = trimmed(err);
    if (text.empty()) text = trimmed(out);
    return text;
}

// The limit counts for starting and for finishing separately, so a call may take twice
// timeout_seconds and then up to 5 seconds more for the kill.
CommandResult run_command(const std::string& program, const std::vector<std::string>& arguments,
                          std::string_view input, int timeout_seconds) {
    CommandResult result;
    QProcess process;
    QStringList list;
    for (const std::string& argument : arguments) list << QString::fromStdString(argument);
    process.setProgram(QString::fromStdString(program));
    process.setArguments(list);
    process.start(QIODevice::ReadWrite);
    if (!process.waitForStarted(timeout_seconds * 1000)) {
        result.err = program + ": " + process.errorString().toStdString();
        return result;
    }
    if (!input.empty()) process.write(input.data(), static_cast<qint64>(input.size()));
    // sbatch reads its script up to the end of the input; with the channel left open it would wait
    // until the timeout. Data still buffered is written before the channel closes.
    process.closeWriteChannel();
    if (!process.waitForFinished(timeout_seconds * 1000)) {
        process.kill();
        // Lets the killed child go before process is destroyed. Whatever it had printed is dropped
        // in favour of the timeout message.
        process.waitForFinished(5000);
        result.err = program + ": no answer within " + std::to_string(timeout_seconds) + " s";
        return result;
    }
    result.out = process.readAllStandardOutput().toStdString();
    result.err = process.readAllStandardError().toStdString();
    // A program that crashed has no usable exit code; -1 keeps ok() false for it.
    result.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return result;
}

Submission submit(const SlurmCommands& commands, const ArrayRequest& request) {
    Submission submission;
    const CommandResult result =
        run_command(commands.sbatch, sbatch_arguments(request), batch_script(request), 120);
    // --parsable answers "jobid" or "jobid;cluster".
    const std::string answer = trimmed(result.out);
    // Without a semicolon find() gives npos and the whole answer is taken; "123;east" gives "123".
    const std::string id = answer.substr(0, answer.find(';'));
    // Status 0 alone is not enough: the id goes into the later squeue, sacct and scancel calls, so
    // it has to be a number.
    if (!result.ok() || !parse_number(id)) {
        submission.message = result.message();
        if (submission.message.empty())
            submission.message = "sbatch ended with status " + std::to_string(result.status);
        return submission;
    }
    submission.job_id = id;
    submission.message = trimmed(result.err);  // warnings, if any
    return submission;
}

// An empty result means success, so a failure without any text gets a message made from the
// status.
std::string cancel(const SlurmCommands& commands, const std::string& job_id) {
    const CommandResult result = run_command(commands.scancel, {job_id}, {}, 60);
    if (result.ok()) return {};
    std::string message = result.message();
    return message.empty() ? "scancel ended with status " + std::to_string(result.status) : message;
}

// exit_status is unset for a task ended by a signal or cancelled before it ran, and an unset
// optional does not equal 0.
bool TaskState::succeeded() const { return ended && state == "COMPLETED" && exit_status == 0; }

// Compares whole words, so "CANCELLED by 0" has to be cut before the call. A word not in the list
// counts as still open, which keeps follow_once() from writing tasks off.
bool is_final_state(std::string_view state) {
    static constexpr std::array<std::string_view, 11> kFinal = {
        "COMPLETED", "FAILED",   "CANCELLED",     "TIMEOUT", "NODE_FAIL",   "PREEMPTED",
        "BOOT_FAIL", "DEADLINE", "OUT_OF_MEMORY", "REVOKED", "SPECIAL_EXIT"};
    return std::find(kFinal.begin(), kFinal.end(), state) != kFinal.end();
}

// --array gives each task a line of its own, where squeue would fold pending ones into a range
// that parse_number() rejects. --states=all adds the ended tasks that the controller still
// remembers.
std::vector<std::string> squeue_arguments(const std::string& job_id) {
    return {"--noheader", "--array", "--states=all", "--jobs=" + job_id,
            std::string("--Format=") + kSqueueFormat};
}

std::vector<TaskState> parse_squeue(std::string_view text) {
    std::vector<TaskState> tasks;
    for_each_line(text, [&](std::string_view line) {
        const std::vector<std::string_view> f = split_blanks(line);
        if (f.size() < 5) return;
        const std::optional<int> task = parse_number(f[0]);
        const std::optional<int> status = parse_number(f[2]);
        if (!task || !status) return;
        TaskState state;
        state.task = *task;
        state.state = std::string(f[1]);
        state.ended = is_final_state(state.state);
        state.start = parse_time(f[3]);
        state.end = parse_time(f[4]);
        // squeue may show an expected start for a pending task, so a valid time alone proves
        // nothing. A cancelled task with status 0 is taken as never having run.
        state.started = state.state != "PENDING" && state.start.isValid() &&
                        !(state.state == "CANCELLED" && *status == 0);
        // The low seven bits hold the signal and the next byte the exit status: 9 means signal 9,
        // and 512 means exit status 2. A cancelled task that never started gets neither, so its 0
        // does not pass for a normal exit.
        if (state.ended) {
            // The raw wait status of the batch script.
            if ((*status & 0x7f) != 0)
                state.signal = *status & 0x7f;
            else if (state.state != "CANCELLED" || state.started)
                state.exit_status = (*status >> 8) & 0xff;
        }
        tasks.push_back(std::move(state));
    });
    return tasks;
}

std::vector<TaskState> parse_sacct(std::string_view text, const std::string& job_id) {
    std::vector<TaskState> tasks;
    // The underscore keeps other jobs out: for job 5 the prefix "5_" matches "5_3" but not "51_3".
    const std::string prefix = job_id + "_";
    for_each_line(text, [&](std::string_view line) {
        std::vector<std::string_view> f;
        std::size_t pos = 0;
        // Unlike split_blanks() this keeps empty fields, so that each column stays at its
        // position.
        while (true) {
            const std::size_t bar = line.find('|', pos);
            f.push_back(line.substr(pos, bar == std::string_view::npos ? bar : bar - pos));
            if (bar == std::string_view::npos) break;
            pos = bar + 1;
        }
        if (f.size() < 5 || !f[0].starts_with(prefix)) return;
        const std::optional<int> task = parse_number(f[0].substr(prefix.size()));
        if (!task) return;  // a step ("5_3.batch") or a range of pending tasks
        TaskState state;
        state.task = *task;
        state.state = std::string(f[1].substr(0, f[1].find(' ')));  // "CANCELLED by 0"
        state.ended = is_final_state(state.state);
        state.start = parse_time(f[3]);
        state.end = parse_time(f[4]);
        state.started = state.start.isValid();
        // The field reads "code:signal": "2:0" is exit status 2 and "0:9" is signal 9. Without a
        // colon there is only a code.
        const std::size_t colon = f[2].find(':');
        const std::optional<int> code = parse_number(f[2].substr(0, colon));
        const std::optional<int> signal =
            colon == std::string_view::npos ? std::nullopt : parse_number(f[2].substr(colon + 1));
        // The signal is looked at first, because "0:9" would otherwise count as exit status 0.
        if (state.ended) {
            if (signal && *signal != 0)
                state.signal = *signal;
            else if (code && state.started)
                state.exit_status = *code;
        }
        tasks.push_back(std::move(state));
    });
    return tasks;
}

// ------------------------------------------------------------------ following

ArrayFollower::ArrayFollower(SlurmCommands commands, std::string job_id, int task_count,
                             Timing timing, QObject* parent)
    : QObject(parent),
      commands_(std::move(commands)),
      job_id_(std::move(job_id)),
      task_count_(task_count),
      timing_(timing),
      interval_(timing.min_interval),
      seen_(static_cast<std::size_t>(std::max(task_count, 0)), 0) {
    // follow_once() may be called without start(), and it reads the elapsed time, so the clock
    // must already run.
    answered_.start();
    // Each tick sets the next one itself once its blocking query is done, so slow answers cannot
    // pile up ticks.
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, [this] {
        if (!following_) return;
        const int before = ended_count_;
        follow_once();
        if (!following_) return;  // stopped, or failed() has been sent
        if (ended_count_ >= task_count_) {
            // Cleared before the signal, so that a slot asking following() gets the final answer.
            following_ = false;
            emit all_ended();
            return;
        }
        // Sooner again while tasks end, less often while nothing happens.
        interval_ = ended_count_ != before
                        ? timing_.min_interval
                        : std::min(interval_ * timing_.growth, timing_.max_interval);
        // With the default timing a quiet array is asked after 2, 3, 4.5, 6.75 and 10.125 seconds
        // and then every 15. A failed query ends no task and so lengthens the interval too.
        schedule();
    });
}

// Keeps seen_ and ended_count_, so a second start goes on without reporting the same tasks again.
void ArrayFollower::start() {
    following_ = true;
    interval_ = timing_.min_interval;
    answered_.start();
    // With no tasks all_ended() is sent from inside this call, so its slots must be connected
    // beforehand.
    if (task_count_ <= 0) {
        following_ = false;
        emit all_ended();
        return;
    }
    schedule();
}

// Leaves the job itself running; cancel() is what ends it. When a slot calls this during a query,
// the rest of that answer is still reported, but no further tick is set.
void ArrayFollower::stop() {
    following_ = false;
    timer_.stop();
}

void ArrayFollower::schedule() { timer_.start(static_cast<int>(interval_ * 1000)); }

// The one place that changes seen_ and ended_count_. A task goes from 0 to 1 to 2, or straight to
// 2, and never back, so repeated lines send no second signal.
void ArrayFollower::take(const TaskState& task, bool& changed) {
    // Keeps the index into seen_ within its bounds, whatever the commands printed.
    if (task.task < 1 || task.task > task_count_) return;
    unsigned char& seen = seen_[static_cast<std::size_t>(task.task - 1)];
    if (seen == 2) return;
    // A task that both started and ended between two queries passes here and the test below in one
    // call, so its start is still reported before its end.
    if (seen == 0 && task.started) {
        seen = 1;
        emit task_started(task);
    }
    if (task.ended) {
        seen = 2;
        ++ended_count_;
        changed = true;
        emit task_ended(task);
    }
}

bool ArrayFollower::follow_once() {
    ++queries_;
    const CommandResult result = run_command(commands_.squeue, squeue_arguments(job_id_));
    std::vector<TaskState> tasks;
    if (result.ok()) tasks = parse_squeue(result.out);
    // A job that squeue no longer knows (ended long ago, or the controller has forgotten it)
    // is asked of the accounting, when the cluster keeps one.
    const bool ask_accounting = !commands_.sacct.empty() && (!result.ok() || tasks.empty());
    if (ask_accounting) {
        const CommandResult accounting =
            run_command(commands_.sacct, {"--noheader", "--parsable2", "--jobs=" + job_id_,
                                          "--format=JobID,State,ExitCode,Start,End"});
        if (accounting.ok()) {
            std::vector<TaskState> known = parse_sacct(accounting.out, job_id_);
            if (!known.empty()) tasks = std::move(known);
        }
    }
    // Records from sacct make up for a failing squeue. A squeue that succeeds but lists nothing is
    // an answer too, and leads on to the UNKNOWN tasks below.
    if (!result.ok() && tasks.empty()) {
        if (answered_.elapsed() >= static_cast<qint64>(timing_.give_up_after * 1000)) {
            // Cleared before failed() is sent, so that the timer's handler sets no further tick.
            following_ = false;
            std::string message = result.message();
            if (message.empty())
                message = "squeue ended with status " + std::to_string(result.status);
            emit failed(QString::fromStdString(message));
        }
        return false;
    }
    answered_.restart();
    bool changed = false;
    bool any_open = false;
    for (const TaskState& task : tasks) {
        take(task, changed);
        // Judged by the lines just read and not by seen_: a single pending or running task holds
        // back the step below.
        any_open = any_open || !task.ended;
    }
    // Nothing of the array is pending or running any more, yet some tasks were never seen to
    // end (a pending task cancelled on its own leaves no record, a job forgotten by the
    // controller none at all): they have ended, how is unknown.
    if (!any_open && ended_count_ < task_count_) {
        for (int task = 1; task <= task_count_; ++task) {
            if (seen_[static_cast<std::size_t>(task - 1)] == 2) continue;
            TaskState gone;
            gone.task = task;
            gone.state = "UNKNOWN";
            gone.ended = true;
            // started is false and exit_status unset in gone, so take() sends only task_ended()
            // and succeeded() is false for it.
            take(gone, changed);
        }
    }
    return true;
}

}  // namespace tav::cluster
