// Records what a run controller reports, in order, and answers its questions from a script;
// an event pass may run a scripted action.
#pragma once

#include <algorithm>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "app/run/run.h"

namespace run_test {

// The connections made here hold this object's address and name no receiver, so Qt does not cut
// them when it goes. The controller must not emit after that, and a copy would still record into
// the original.
struct RunEvents : tav::RunQuestions {
    std::vector<std::string> events;
    // The questions asked: the file named after a launch (code page 932), "cancel jobs".
    std::vector<std::string> questions;
    std::deque<bool> answers;  // taken from the front; no when empty
    int processed = 0;
    int closes_due = 0;
    // Runs inside each event pass, that is in the middle of a wait, so a test can act there as a
    // user would.
    std::function<void()> on_events;

    explicit RunEvents(tav::RunController& run) {
        using tav::RunController;
        run.set_questions(this);
        // Makes one slot per name. Only the pointer is kept, so the name has to be a string
        // literal.
        auto record = [this](const char* event) {
            return [this, event] { events.push_back(event); };
        };
        QObject::connect(&run, &RunController::run_accepted, record("accepted"));
        QObject::connect(&run, &RunController::run_released, record("released"));
        QObject::connect(&run, &RunController::run_started, record("call"));
        QObject::connect(&run, &RunController::run_ended, record("returned"));
        QObject::connect(&run, &RunController::run_refused, record("run refused"));
        QObject::connect(&run, &RunController::close_refused, record("close refused"));
        QObject::connect(&run, &RunController::run_reported, [this](const tav::RunReport& r) {
            using Outcome = tav::RunReport::Outcome;
            // An outcome that is neither Ended nor Failed is noted as "program not found".
            events.push_back(r.outcome == Outcome::Ended    ? "ended"
                             : r.outcome == Outcome::Failed ? "failed"
                                                            : "program not found");
        });
        QObject::connect(&run, &RunController::notice,
                         [this](const tav::RunNotice&) { events.push_back("notice"); });
        QObject::connect(&run, &RunController::close_due, [this] {
            events.push_back("close");
            ++closes_due;
        });
        QObject::connect(&run, &RunController::events_due, [this] {
            // Passes are counted but not put into events: their number depends on timing and would
            // upset the comparisons of whole lists.
            ++processed;
            if (on_events) on_events();
        });
    }

    bool go_on_after_launch(std::string_view started_file) override {
        // Noted before the answer is looked up, so a question without a scripted answer still
        // shows.
        questions.emplace_back(started_file);
        return answer();
    }
    bool cancel_cluster_jobs() override {
        questions.emplace_back("cancel jobs");
        return answer();
    }
    std::size_t count(const std::string& event) const {
        return static_cast<std::size_t>(std::count(events.begin(), events.end(), event));
    }

private:
    bool answer() {
        // front() on an empty deque is undefined, so this test has to come first.
        if (answers.empty()) return false;
        const bool yes = answers.front();
        answers.pop_front();
        return yes;
    }
};

}  // namespace run_test
