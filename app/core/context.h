// What the running program knows of itself: built once by start-up and handed to the layers
// at construction or as a parameter (each takes the part it needs).
//
// Settings that change while the program runs (the options dialog saves, the editor adds a
// data set) change here and nowhere else: no layer copies them; each holds a reference to
// this one AppSettings and reads it when it acts, so the next read sees the change. All of
// it is used on the program's main thread only.
#pragma once

#include <memory>

#include "app/core/help.h"
#include "app/core/messages.h"
#include "app/core/paths.h"
#include "app/core/settings.h"

namespace tav {

struct AppContext {
    AppContext();
    AppContext(const AppContext&) = delete;
    AppContext& operator=(const AppContext&) = delete;
    ~AppContext();

    Paths paths;
    ScreenMetrics screen;
    // The settings as loaded from TAV.INI (load_settings) and as the options dialog sets them.
    AppSettings settings;
    // TAV.INI once start-up has checked it (check_startup_files); null before, and in the
    // options that only read.
    std::unique_ptr<IniFile> settings_file;
    // Where messages and help go: the console boxes and no help until a window system (or a
    // box brought up on demand) installs its own. Never null; not owned.
    MessageBoxes* boxes;
    HelpViewer* help;
};

}  // namespace tav
