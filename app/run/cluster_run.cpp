// The run controller's runs on a Slurm cluster: the dry run's launches go to Slurm as one
// job array; the controller follows its tasks and keeps the run's state, counts and log
// lines as for a local run.
#include <unistd.h>

#include <QDir>
#include <QTimer>
#include <algorithm>
#include <csignal>
#include <filesystem>
#include <limits>

#include "app/cluster/slurm.h"
#include "app/core/language.h"
#include "app/core/settings.h"
#include "app/output/kept_output.h"
#include "app/run/run.h"
#include "app/runlog/log_reader.h"
#include "app/runlog/run_log.h"
#include "platform/platform.h"

namespace tav {

namespace {

void add_argument(const char* argument, std::size_t length, void* context) {
    static_cast<std::vector<std::string>*>(context)->push_back(
        platform::utf8(std::string_view(argument, length)));
}

// The data set's sbatch options, split as a command line is split for a program.
std::vector<std::string> sbatch_options(const DataSetRecord& record) {
    std::vector<std::string> options;
    veda1_split_arguments(record.slurm_options, add_argument, &options);
    return options;
}

QString qtext(const std::string& utf8) { return QString::fromStdString(utf8); }

}  // namespace

std::string RunController::followed_job() const {
    return follower_ != nullptr ? follower_->job_id() : std::string();
}

int8_t RunController::run_on_cluster(DataSetRecord& record, const runlog::ResumeBase* resume) {
    terminate_record_texts(record);
    const QDateTime submitted = QDateTime::currentDateTime();
    const QString title = QString::fromStdString(platform::utf8(field_text(record.title)));
    std::unique_ptr<runlog::RunLogger> logger;
    if (runlog::LogFile* file = log_file()) {
        logger = std::make_unique<runlog::RunLogger>(
            *file, record.number, title, submitted,
            resume != nullptr ? std::string_view(resume->full_run_start) : std::string_view());
        logger->begin();
    }
    runlog::RunCounts counts;
    runlog::Outcome outcome = runlog::Outcome::Done;
    // Slurm's words (or what kept the run from Slurm): shown after the run, and logged.
    QString problem;

    run_in_progress_ = true;
    const DataSetRecord* outer_record = running_record_;
    running_record_ = &record;
    const RunProgress outer_progress = progress_;
    progress_ = RunProgress{};
    progress_.data_set = record.number;
    progress_.title = title;
    emit run_started();
    emit progress_changed();
    // The run is on the stack as an engine call is: a run or a close chosen meanwhile waits
    // for it to return.
    ++engine_depth_;

    RunPlan plan;
    if (run_planner_)
        plan = run_planner_(record);
    else
        plan.problem = tr("実行する内容を決められません。");
    // A resume submits only what did not succeed before.
    if (resume != nullptr && plan.problem.isEmpty()) {
        std::erase_if(plan.launches, [&](const PlannedLaunch& launch) {
            const bool done =
                resume->succeeded_before(QString::fromStdString(platform::utf8(launch.file)));
            if (done) counts.add_skipped();
            return done;
        });
    }
    std::string missing;
    const std::optional<cluster::SlurmCommands> commands = cluster::find_slurm_commands(missing);
    if (!plan.problem.isEmpty()) {
        problem = plan.problem;
    } else if (plan.launches.empty()) {
        // Nothing left to do after a resume is a run that is done.
        if (counts.skipped == 0) {
            counts.no_file_found = true;
            outcome = runlog::Outcome::NoFile;
        }
    } else if (!commands) {
        problem = tr("Slurm のコマンドが見つかりません（PATH）: %1").arg(qtext(missing));
    } else if (stop_now()) {
        outcome = runlog::Outcome::Stopped;
    }

    cluster::Submission submission;
    const bool submitting =
        problem.isEmpty() && outcome == runlog::Outcome::Done && !plan.launches.empty();
    // The tasks' output, kept: Slurm writes each task's file itself, under the names of a
    // local run's launches, so the folder must be one the nodes see.
    std::unique_ptr<output::RunOutput> output;
    if (const std::string folder = kept_output_folder(record); submitting && !folder.empty()) {
        std::error_code ec;
        const std::filesystem::path absolute = std::filesystem::absolute(folder, ec);
        output = std::make_unique<output::RunOutput>(
            ec ? folder : absolute.string(), record.number, submitted,
            output::bounds_from_settings(context_.settings));
    }
    if (submitting) {
        cluster::ArrayRequest request;
        request.task_lines.reserve(plan.launches.size());
        for (const PlannedLaunch& launch : plan.launches)
            request.task_lines.push_back(launch.shell_line);
        request.throttle = running_limit(record);
        if (const int32_t limit = time_limit_seconds(record); limit > 0)
            request.time_limit_seconds = limit;
        request.extra_options = sbatch_options(record);
        request.work_dir = QDir::currentPath().toStdString();
        request.job_name = "TAV-" + std::to_string(record.number);
        if (output && !output->folder().empty()) {
            if (const std::optional<std::string> pattern = cluster::task_file_pattern(
                    output->folder(), output::kLaunchNameDigits, output::kLaunchNameSuffix))
                request.output = *pattern;
            else
                output->give_up(output->folder() + ": Slurm cannot be given a folder with \\");
        }
        submission = cluster::submit(*commands, request);
        if (submission.job_id.empty()) problem = qtext(submission.message);
    }

    progress_.total = plan.launches.size();
    emit progress_changed();
    if (submitting && !submission.job_id.empty()) {
        const int task_count = static_cast<int>(plan.launches.size());
        const int job_number = std::stoi(submission.job_id);
        for (int i = 0; i < task_count; ++i) counts.add_started();
        // Per task: its start once Slurm reports it (the submission until then).
        std::vector<QDateTime> started_at(static_cast<std::size_t>(task_count));
        std::vector<bool> logged(static_cast<std::size_t>(task_count), false);
        bool task_failed = false;
        const bool error_check = record.no_error_check == 0;
        auto launch_line = [&](int task) {
            const PlannedLaunch& launch = plan.launches[static_cast<std::size_t>(task - 1)];
            runlog::LaunchLine line;
            line.seq = task;
            line.data_set = record.number;
            const QDateTime& start = started_at[static_cast<std::size_t>(task - 1)];
            line.start = start.isValid() ? start : submitted;
            line.pid = job_number;
            line.array_task = task;
            line.launch = std::max(job_number, 32);
            line.file = QString::fromStdString(platform::utf8(launch.file));
            line.command = launch.command;
            return line;
        };
        // The task's kept file, named when Slurm has made it or may still make it.
        auto kept_file = [&](int task, bool may_still_come) {
            if (!output) return QString();
            std::error_code ec;
            if (may_still_come || std::filesystem::exists(output->host_path(task), ec))
                return output->relative_path(task);
            return QString();
        };

        cluster::ArrayFollower::Timing timing;
        const int32_t patience = context_.settings.slurm_down_seconds;
        timing.give_up_after = patience;
        cluster::ArrayFollower follower(*commands, submission.job_id, task_count, timing);
        QEventLoop loop;
        connect(&follower, &cluster::ArrayFollower::task_started, this,
                [&](const cluster::TaskState& task) {
                    started_at[static_cast<std::size_t>(task.task - 1)] = task.start;
                    ++progress_.started;
                    progress_.file = QString::fromStdString(platform::utf8(
                        plan.launches[static_cast<std::size_t>(task.task - 1)].file));
                    emit progress_changed();
                });
        connect(&follower, &cluster::ArrayFollower::task_ended, this,
                [&](const cluster::TaskState& task) {
                    std::size_t index = static_cast<std::size_t>(task.task - 1);
                    if (task.start.isValid()) started_at[index] = task.start;
                    runlog::LaunchLine line = launch_line(task.task);
                    if (task.start.isValid() && task.end.isValid())
                        line.runtime = std::max<qint64>(task.start.secsTo(task.end), 0);
                    line.exit_status = task.exit_status;
                    line.signal = task.signal;
                    line.timed_out = task.state == "TIMEOUT";
                    if (!task.exit_status && task.signal == 0) line.signal.reset();
                    if (output)
                        output::RunOutput::finish_file(output->host_path(task.task),
                                                       output->file_limit());
                    line.output = kept_file(task.task, false);
                    const bool ok = task.succeeded();
                    counts.add_ended(ok);
                    logged[index] = true;
                    if (logger) logger->launch(line);
                    emit program_ended();
                    if (!ok && error_check && !task_failed) {
                        task_failed = true;
                        loop.quit();
                    }
                });
        connect(&follower, &cluster::ArrayFollower::all_ended, &loop, &QEventLoop::quit);
        connect(&follower, &cluster::ArrayFollower::failed, this, [&](const QString& message) {
            // The jobs may well go on without the controller; they are not cancelled.
            problem = tr("Slurm が %1 秒以上応答しないため、タスクを追うのをやめました"
                         "（ジョブは取り消していません）: %2")
                          .arg(patience)
                          .arg(message);
            loop.quit();
        });

        // A few turns a second for what the event loop does not see: a stop asked for by a
        // signal, listeners of events_due outside Qt's loop. Slurm is asked only by the
        // follower's own schedule.
        QTimer turns;
        connect(&turns, &QTimer::timeout, this, [&] {
            if (stop_now()) loop.quit();
            emit events_due();
        });
        turns.start(250);
        follower_ = &follower;
        follow_loop_ = &loop;
        cancel_followed_job_ = false;
        follower.start();
        if (!stop_now() && follower.following()) loop.exec();
        follower.stop();
        follow_loop_ = nullptr;
        follower_ = nullptr;

        const bool all_ended = follower.ended_count() >= task_count;
        // The error check cancels the rest of the array; so does a force stop when the user
        // says so, and a Ctrl-C (SIGINT), which a local run's programs receive too.
        const bool cancelling =
            !all_ended && (task_failed || cancel_followed_job_ || stop_signal() == SIGINT);
        if (cancelling) {
            const std::string message = cluster::cancel(*commands, submission.job_id);
            if (!message.empty()) problem = qtext(message);
        }
        cancel_followed_job_ = false;
        // Tasks whose end TAV did not see get their lines now, without an end.
        for (int task = 1; task <= task_count; ++task) {
            if (logged[static_cast<std::size_t>(task - 1)] || !logger) continue;
            runlog::LaunchLine line = launch_line(task);
            line.output = kept_file(task, !cancelling);
            logger->launch(line);
        }
        if (task_failed || !problem.isEmpty())
            outcome = runlog::Outcome::Failed;
        else if (!all_ended)
            outcome = runlog::Outcome::Stopped;
    }
    if (!problem.isEmpty()) {
        outcome = runlog::Outcome::Failed;
        if (logger) logger->note(runlog::kSlurmMark, {problem});
    }

    --engine_depth_;
    running_record_ = outer_record;
    finished_progress_ = progress_;
    progress_ = outer_progress;
    emit run_ended();
    run_in_progress_ = false;
    stop_requested_ = false;

    if (logger) logger->end(outcome, counts);
    last_counts_ = counts;
    last_summary_ = runlog::summary_text(counts);
    if (!problem.isEmpty()) tell(RunNotice::Kind::ClusterProblem, problem);
    if (logger && logger->failure_to_report()) tell(RunNotice::Kind::LogUnwritable);
    if (output && output->failure_to_report())
        tell(RunNotice::Kind::OutputNotKept, QString::fromStdString(output->why_not()));
    switch (outcome) {
        case runlog::Outcome::Failed:
            return -1;
        case runlog::Outcome::Stopped:
            return 0;
        default:
            return 1;
    }
}

}  // namespace tav
