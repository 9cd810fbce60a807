// Where TAV's files are and what the screen measures; set once at start-up.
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

}  // namespace tav
