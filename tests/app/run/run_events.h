// Records what a run controller tells the windows, in order; an event pass may run a
// scripted action.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/run/run.h"

namespace run_test {

struct RunEvents {
    std::vector<std::string> events;
    int processed = 0;
    int closes_due = 0;
    std::function<void()> on_events;

    explicit RunEvents(tav::RunController& run) {
        using tav::RunController;
        QObject::connect(&run, &RunController::menus_locked,
                         [this](bool locked) { events.push_back(locked ? "lock" : "unlock"); });
        QObject::connect(&run, &RunController::stop_items_changed, [this](bool stop, bool force) {
            events.push_back(std::string("stop ") + (stop ? "1" : "0") + (force ? "1" : "0"));
        });
        QObject::connect(&run, &RunController::minimise_requested,
                         [this] { events.push_back("minimise"); });
        QObject::connect(&run, &RunController::restore_requested,
                         [this] { events.push_back("restore"); });
        QObject::connect(&run, &RunController::beep_requested,
                         [this] { events.push_back("beep"); });
        QObject::connect(&run, &RunController::close_due, [this] {
            events.push_back("close");
            ++closes_due;
        });
        QObject::connect(&run, &RunController::events_due, [this] {
            ++processed;
            if (on_events) on_events();
        });
    }
};

}  // namespace run_test
