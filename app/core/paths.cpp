#include "app/core/paths.h"

#include "app/core/context.h"

namespace tav {

Paths& paths() { return process_context().paths; }

ScreenMetrics& screen_metrics() { return process_context().screen; }

void set_program_dir(const std::string& program_dir) {
    set_paths(paths(), program_dir, program_dir);
}

void set_paths(const std::string& program_dir, const std::string& data_dir) {
    set_paths(paths(), program_dir, data_dir);
}

void set_program_dir(Paths& paths, const std::string& program_dir) {
    set_paths(paths, program_dir, program_dir);
}

void set_paths(Paths& p, const std::string& program_dir, const std::string& data_dir) {
    p.program_dir = program_dir;
    p.exe_path = program_dir + "TAV";
    p.data_dir = data_dir;
    p.data_dir_is_program_dir = data_dir == program_dir;
    p.ini_path = data_dir + kIniFileName;
    p.dat_path = data_dir + kDataFileName;
    p.template_path = data_dir + kTemplateFileName;
    p.log_path = data_dir.empty() ? std::string() : data_dir + kLogFileName;
}

}  // namespace tav
