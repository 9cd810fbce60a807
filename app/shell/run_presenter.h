// Who shows a run. The run controller reports (its outcome, its notices, a refused run or
// close) and asks (the question after a launch); a presenter turns that into the message
// boxes in their order, the beep and what else its place shows. The main window has one
// (menus, minimising, the animation; app/shell/windows), the command line another (the
// terminal's beep and the summary line).
#pragma once

#include <QObject>
#include <cstdio>
#include <string>
#include <string_view>

#include "app/core/messages.h"
#include "app/run/run_report.h"

namespace tav {

struct AppContext;
class RunController;

// The boxes of a run, in the order the run reports them, in the context's boxes; its settings
// decide the beep and the end message.
class RunPresenter : public QObject, public RunQuestions {
public:
    // Answers run's questions from now on, while it lives.
    RunPresenter(RunController& run, const AppContext& context);
    ~RunPresenter() override;
    RunPresenter(const RunPresenter&) = delete;
    RunPresenter& operator=(const RunPresenter&) = delete;

    // "続行しますか？" with the file on a line of its own.
    bool go_on_after_launch(std::string_view started_file) override;
    // "Slurm のジョブも取り消しますか？"
    bool cancel_cluster_jobs() override;

    // The text of a notice (code page 932) and whether it is shown as an error.
    static std::string notice_text(const RunNotice& notice);
    static bool notice_is_error(const RunNotice& notice);

protected:
    RunController& run() const { return run_; }
    const AppContext& context() const { return context_; }
    // The beep after a run that ended, before its end message.
    virtual void beep() = 0;
    // Once the report's boxes are shown.
    virtual void report_shown(const RunReport&) {}

private:
    void show_report(const RunReport& report);
    void show(BoxKind kind, std::string_view text) const;
    bool ask(std::string_view text) const;

    RunController& run_;
    const AppContext& context_;
};

// True when a run without windows says everything on the terminal (console boxes): standard
// error is a terminal, or nobody could answer a box, or it is a watch (which waits in its own
// event loop and has no box module). Boxes are for a start without a terminal, such as one
// from a desktop launcher.
bool speaks_on_terminal(bool watch = false);

// The command line's presenter: the beep on the terminal, and after the run its counts as
// "TAV: ..." on out, unless a box on the terminal has just said them.
class CommandLinePresenter final : public RunPresenter {
public:
    // on_terminal: the boxes are the console's (as speaks_on_terminal decides).
    CommandLinePresenter(RunController& run, const AppContext& context, bool on_terminal,
                         std::FILE* out = stderr);

protected:
    void beep() override;
    void report_shown(const RunReport& report) override;

private:
    bool on_terminal_;
    std::FILE* out_;
};

}  // namespace tav
