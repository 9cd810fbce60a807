#include "app/core/paths.h"

namespace tav {

Paths& paths() {
    static Paths p;
    return p;
}

ScreenMetrics& screen_metrics() {
    static ScreenMetrics m;
    return m;
}

void set_program_dir(const std::string& program_dir) { set_paths(program_dir, program_dir); }

void set_paths(const std::string& program_dir, const std::string& data_dir) {
    Paths& p = paths();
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
