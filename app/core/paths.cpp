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

void set_program_dir(const std::string& program_dir) {
    Paths& p = paths();
    p.program_dir = program_dir;
    p.exe_path = program_dir + "TAV";
    p.ini_path = program_dir + "TAV.INI";
    p.dat_path = program_dir + "TAV.DAT";
    p.template_path = program_dir + "TAV.V";
}

}  // namespace tav
