// Where TAV's files are and what the screen measures; start-up sets them in its context.
#pragma once

#include <cstdint>
#include <string>

namespace tav {

// The names of TAV's own files.
inline constexpr char kIniFileName[] = "TAV.INI";
inline constexpr char kDataFileName[] = "TAV.DAT";
inline constexpr char kLogFileName[] = "TAV.LOG";
inline constexpr char kTemplateFileName[] = "TAV.V";

struct Paths {
    std::string program_dir;  // ends with the separator
    std::string exe_path;     // program_dir + "TAV"
    // Where the user's files are: program_dir, or the user's data folder for an installed
    // TAV (app/core/data_folder.h); empty when no data folder can be named.
    std::string data_dir;
    bool data_dir_is_program_dir = true;
    std::string ini_path;       // data_dir + "TAV.INI"
    std::string dat_path;       // data_dir + "TAV.DAT"
    std::string template_path;  // data_dir + "TAV.V" (copied there from program_dir)
    std::string log_path;       // data_dir + "TAV.LOG"; empty when data_dir is
};

struct ScreenMetrics {
    uint16_t windows_95_or_later = 1;
    uint16_t current_font_ascent = 16;
    uint16_t current_ppi = 96;
};

// Fills paths from a program directory (cp932, ending with '/'), the user's files beside
// the program.
void set_program_dir(Paths& paths, const std::string& program_dir);
// The same with the user's files in data_dir (ending with '/'; empty: none can be named).
void set_paths(Paths& paths, const std::string& program_dir, const std::string& data_dir);

}  // namespace tav
