// Process-wide state of TAV: its paths, the screen metrics and the flags shared by the
// run, the menus, the animation and the close request.
#pragma once

#include <cstdint>
#include <string>

namespace tav {

struct Paths {
    std::string program_dir;    // ends with the separator
    std::string exe_path;       // program_dir + "TAV.EXE"
    std::string ini_path;       // program_dir + "TAV.INI"
    std::string dat_path;       // program_dir + "TAV.DAT"
    std::string template_path;  // program_dir + "TAV.V"
};

struct ScreenMetrics {
    uint16_t windows_95_or_later = 1;
    uint16_t current_font_ascent = 16;
    uint16_t current_ppi = 96;
};

Paths& paths();
ScreenMetrics& screen_metrics();
// Fills paths() from a program directory (cp932, ending with '/').
void set_program_dir(const std::string& program_dir);

extern uint8_t run_in_progress;
extern uint8_t stop_requested;
extern uint8_t closing_in_progress;
extern uint8_t animation_step_idle;

}  // namespace tav
