// The windowed start of TAV, and the Qt side of every start.
#pragma once

#include <QCoreApplication>
#include <cstdint>
#include <memory>
#include <string>

#include "app/shell/window_module.h"

class QWidget;

namespace tav {

struct AppContext;
class QtBoxes;
class Translations;
class QtHelpViewer;
class SingleInstance;

// The Qt side of a start, and the only owner of what lives as long as it: for the windows,
// or when someone can answer, a QApplication with the Qt message boxes and help viewer
// installed; otherwise a QCoreApplication with the console boxes. The boxes, the help
// viewer and the single-instance object go before the Qt application does, and the
// defaults are back in place afterwards. argc must outlive the object.
// check_single_instance: the first instance runs on another display and stays there.
constexpr int16_t kInstanceOnAnotherDisplay = -3;

class Application {
public:
    Application(int& argc, char** argv, bool windowed);
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // One TAV per user: 0 go on; negative when another instance runs, which has been
    // asked to come forward.
    int16_t check_single_instance();
    // After kInstanceOnAnotherDisplay: the display the first instance is on.
    std::string other_display() const;
    // A later start brings window forward (showNormal, raise, activateWindow).
    void bring_forward_on_request(QWidget* window);
    // Puts TAV's texts, and Qt's own, in the language that setting names (the values of
    // language1 in TAV.INI); the application starts in the desktop's language.
    void apply_language(int32_t setting);

private:
    std::unique_ptr<QCoreApplication> app_;  // declared first: it goes last
    std::unique_ptr<Translations> translations_;
    std::unique_ptr<QtBoxes> boxes_;
    std::unique_ptr<QtHelpViewer> help_;
    std::unique_ptr<SingleInstance> single_;
};

// Releases the context's settings file object and closes its help window.
void exit_routine(AppContext& context);

// Start-up with windows, the message loop and the end; the process's exit status.
int run_windowed(int argc, char** argv);

}  // namespace tav
