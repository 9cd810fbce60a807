/*
 * Builds the paths of TAV's files by plain joining of directory and name, so a directory must
 * already end with '/'.
 */
#include "app/core/paths.h"

namespace tav {

void set_program_dir(Paths& paths, const std::string& program_dir) {
    set_paths(paths, program_dir, program_dir);
}

void set_paths(Paths& p, const std::string& program_dir, const std::string& data_dir) {
    p.program_dir = program_dir;
    p.exe_path = program_dir + "TAV";
    p.data_dir = data_dir;
    // Compared as text: two spellings of one folder count as different.
    p.data_dir_is_program_dir = data_dir == program_dir;
    p.ini_path = data_dir + kIniFileName;
    p.dat_path = data_dir + kDataFileName;
    p.template_path = data_dir + kTemplateFileName;
    p.log_path = data_dir.empty() ? std::string() : data_dir + kLogFileName;
}

}  // namespace tav
