// The main window's presenter of its runs: the boxes of every presenter, and what the window
// does around a run as the settings say: the menus locked and the stop items enabled while it
// runs, the window minimised during each engine call, the platform's beep. It also keeps the
// state of the icon's animation steps, which a close waits for.
#pragma once

#include <vector>

#include "app/shell/run_presenter.h"

namespace tav {

class MainWindow;

class WindowRunPresenter final : public RunPresenter {
public:
    WindowRunPresenter(RunController& run, MainWindow& window, const AppContext& context);

    // The close of the window: the animation steps do nothing meanwhile.
    void begin_closing() { closing_ = true; }
    void end_closing() { closing_ = false; }
    bool closing() const { return closing_; }
    // An animation step: false (and nothing to do) while a close is being made.
    bool begin_animation_step();
    void end_animation_step() { animation_step_idle_ = true; }
    bool animation_step_idle() const { return animation_step_idle_; }
    // Processes events until a running animation step has ended.
    void wait_for_animation_step();

protected:
    void beep() override;

private:
    void run_accepted();
    void run_released();

    MainWindow& window_;
    // For each engine call on the stack: whether it minimised the window.
    std::vector<bool> minimised_;
    bool closing_ = false;
    bool animation_step_idle_ = true;
};

}  // namespace tav
