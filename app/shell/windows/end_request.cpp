#include "app/shell/windows/end_request.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>
#include <cstdio>

#include "app/core/context.h"
#include "app/core/messages.h"
#include "app/run/run.h"
#include "platform/platform.h"

namespace tav {

namespace {

constexpr int kStepMilliseconds = 20;

int signal_pipe[2] = {-1, -1};

void on_signal(int) {
    const char byte = 1;
    // Only async-signal-safe work here; the event loop does the rest.
    [[maybe_unused]] ssize_t written = ::write(signal_pipe[1], &byte, 1);
}

// Nobody is there to answer: messages go to standard error, questions are answered "No".
class UnattendedBoxes final : public MessageBoxes {
public:
    int show(BoxKind kind, std::string_view text) override {
        return show_utf8(kind, platform::utf8(text));
    }
    int show_utf8(BoxKind kind, std::string_view utf8_text) override {
        std::fprintf(stderr, "TAV: %s: %.*s\n", platform::utf8(box_caption(kind)).c_str(),
                     static_cast<int>(utf8_text.size()), utf8_text.data());
        return kind == BoxKind::AskYesNo || kind == BoxKind::AskYesNoBeep ? kNo : 0;
    }
};

class EndRequests final : public QObject {
public:
    EndRequests() {
        step_.setInterval(kStepMilliseconds);
        connect(&step_, &QTimer::timeout, this, &EndRequests::step);
    }
    void set_window(AppContext& context, QWidget* window, RunController& run) {
        context_ = &context;
        window_ = window;
        run_ = &run;
        if (ending_) step_.start();
    }
    void begin() {
        if (ending_) return;
        ending_ = true;
        // The context goes with the main window.
        if (context_ != nullptr && !window_.isNull()) context_->boxes = &boxes_;
        if (window_.isNull() || run_.isNull()) return;
        if (run_->run_in_progress()) run_->request_stop();
        step_.start();
        // The first step at once: a session manager may end the process soon after its
        // request has been handled.
        step();
    }

private:
    // One step each pass of whatever event loop runs: the innermost modal window goes
    // first, then the run unwinds, then the main window closes.
    void step() {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->done(QDialog::Rejected);
            else
                modal->close();
            return;
        }
        if (!run_.isNull() && (run_->run_in_progress() || run_->engine_call_active())) {
            run_->request_stop();
            return;
        }
        step_.stop();
        // A refused close has written why on standard error (a failed save).
        const bool closed = window_.isNull() || !window_->isVisible() || window_->close();
        QCoreApplication::exit(closed ? 0 : 1);
    }

    AppContext* context_ = nullptr;
    QPointer<QWidget> window_;
    QPointer<RunController> run_;
    QTimer step_;
    bool ending_ = false;
    UnattendedBoxes boxes_;
};

// Process-wide: a signal or the session manager asks for the end, and neither carries a
// context or a window.
EndRequests*& end_requests() {
    static EndRequests* requests = nullptr;
    return requests;
}

}  // namespace

void install_end_requests() {
    if (end_requests() != nullptr) return;
    auto* requests = new EndRequests;
    requests->setParent(QCoreApplication::instance());
    end_requests() = requests;
    if (::pipe2(signal_pipe, O_CLOEXEC | O_NONBLOCK) == 0) {
        auto* notifier = new QSocketNotifier(signal_pipe[0], QSocketNotifier::Read, requests);
        QObject::connect(notifier, &QSocketNotifier::activated, requests, [] {
            char bytes[16];
            while (::read(signal_pipe[0], bytes, sizeof bytes) > 0) {
            }
            request_end();
        });
        struct sigaction action {};
        action.sa_handler = on_signal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(SIGTERM, &action, nullptr);
        sigaction(SIGHUP, &action, nullptr);
    } else {
        std::perror("TAV: SIGTERM and SIGHUP end the program without saving");
    }
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        QObject::connect(gui, &QGuiApplication::commitDataRequest, requests,
                         [](QSessionManager&) { request_end(); });
}

void set_end_request_window(AppContext& context, QWidget* main_window, RunController& run) {
    if (end_requests() != nullptr) end_requests()->set_window(context, main_window, run);
}

void request_end() {
    if (end_requests() != nullptr) end_requests()->begin();
}

}  // namespace tav
