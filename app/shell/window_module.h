// What every start needs before it knows whether a window is shown, and the window module:
// the Qt Widgets and Gui libraries and the window code live in a module beside the
// program (kWindowModule), loaded only by a start that shows a window or a box, so a run
// without one maps Qt Core alone.
#pragma once

#include <string>

#include <QString>

namespace tav {

class MessageBoxes;

// The module's file name in the program folder.
inline constexpr char kWindowModule[] = "libTAVwindows.so";

// True when Qt can open windows (a display, or a platform named by QT_QPA_PLATFORM).
bool display_available();

// True when a person can answer a box: a display, and not an offscreen or minimal platform.
bool someone_can_answer();

// The folder of the running program (from /proc/self/exe, links resolved, no trailing
// slash) as the host names it: the key of the single-instance check, the same with or
// without an application.
std::string program_folder();

// The windowed start in the module; its exit status (1 with a message on standard error
// when the module cannot be loaded).
int start_windows(int argc, char** argv);

// For a run without windows that does not speak on the terminal: boxes that load the module
// and its Qt boxes only when the first box is shown. argc and argv must outlive the process's
// boxes.
void use_boxes_on_demand(int& argc, char** argv);
// Ends what the first box brought up (the module's application), so it goes before the
// process's own end; the console boxes are back.
void end_boxes_on_demand();

// The module's entry points, by these names (C linkage).
using WindowedStart = int (*)(int argc, char** argv);
using BoxStart = MessageBoxes* (*)(int* argc, char** argv);
using BoxEnd = void (*)();
inline constexpr char kWindowedStartName[] = "tav_windows_main";
inline constexpr char kBoxStartName[] = "tav_windows_boxes";
inline constexpr char kBoxEndName[] = "tav_windows_boxes_end";

}  // namespace tav
