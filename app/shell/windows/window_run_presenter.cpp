/*
 * Ties the main window's state to the signals of the run controller. Acceptance and release
 * enclose a run and switch the menus and stop items; start and end enclose an engine call and
 * minimise or restore the window.
 */
#include "app/shell/windows/window_run_presenter.h"

#include <QApplication>

#include "app/core/context.h"
#include "app/run/run.h"
#include "app/shell/windows/main_window.h"

namespace tav {

WindowRunPresenter::WindowRunPresenter(RunController& run, MainWindow& window,
                                       const AppContext& context)
    : RunPresenter(run, context), window_(window) {
    connect(&run, &RunController::run_accepted, this, &WindowRunPresenter::run_accepted);
    connect(&run, &RunController::run_released, this, &WindowRunPresenter::run_released);
    connect(&run, &RunController::run_started, this, [this] {
        // The decision is remembered, so changing the setting meanwhile cannot upset the restore.
        // With nested calls holding true, then false, the inner end pops false and leaves the
        // window minimised; the outer end pops true and restores it.
        const bool minimise = this->context().settings.no_minimise_during_run == 0;
        minimised_.push_back(minimise);
        if (minimise) window_.showMinimized();
    });
    connect(&run, &RunController::run_ended, this, [this] {
        // An end without a recorded start is ignored, since back() on an empty vector is
        // undefined.
        if (minimised_.empty()) return;
        const bool restore = minimised_.back();
        minimised_.pop_back();
        if (restore) window_.showNormal();
    });
}

void WindowRunPresenter::run_accepted() {
    const AppSettings& settings = context().settings;
    window_.set_stop_items(true, settings.allow_force_stop != 0);
    if (settings.allow_editing_during_run == 0) window_.lock_menus(true);
}

// Unlocks without asking the setting, which may have changed since run_accepted.
void WindowRunPresenter::run_released() {
    window_.lock_menus(false);
    window_.set_stop_items(false, false);
}

void WindowRunPresenter::beep() { QApplication::beep(); }

// After true the caller must call end_animation_step, or wait_for_animation_step never returns.
bool WindowRunPresenter::begin_animation_step() {
    if (closing_) return false;
    animation_step_idle_ = false;
    return true;
}

void WindowRunPresenter::wait_for_animation_step() {
    while (!animation_step_idle_) QCoreApplication::processEvents();
}

}  // namespace tav
