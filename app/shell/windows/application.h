// The windowed start of TAV, and the Qt side of every start.
#pragma once

#include <QCoreApplication>
#include <cstdint>
#include <memory>

class QWidget;

namespace tav {

// True when Qt can open windows (a display, or a platform named by QT_QPA_PLATFORM).
bool display_available();

// True when a person can answer a box: a display, and not an offscreen or minimal platform.
bool someone_can_answer();

// For the windows, or when someone can answer: a QApplication and the Qt message boxes and
// help viewer; otherwise a QCoreApplication and the console boxes. argc must outlive the
// application.
std::unique_ptr<QCoreApplication> make_application(int& argc, char** argv, bool windowed);

// One TAV per user (needs the application): 0 go on; negative when another instance runs,
// which has been asked to come forward.
int16_t check_single_instance();
// A later start brings window forward (showNormal, raise, activateWindow).
void bring_forward_on_request(QWidget* window);

// Releases the settings file object and closes the help window.
void exit_routine();

// Start-up with windows, the message loop and the end; the process's exit status.
int run_windowed(int argc, char** argv);

}  // namespace tav
