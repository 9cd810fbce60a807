// Start-up of TAV up to the point where the windows take over, and the run given on the
// command line. Start-up builds the program's one AppContext (app/core/context.h) with, in
// this order:
//   init_paths, read_screen_metrics, [single-instance check], prepare_files,
//   check_startup_files, load_settings (settings.h), and with exactly one argument
//   run_from_command_line; then hands it, or the part each needs, to the layers.
// Every function that can refuse has shown its message before it returns -1 or false;
// start-up then ends without saving anything.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tav {

struct AppContext;
struct ScreenMetrics;
class RunController;

// The context's paths from the real location of the running program (symbolic links resolved), in a
// code page 932 form that names it even when its own name has none; exe_path is
// program_dir + "TAV". False when the location cannot be found.
bool init_paths(AppContext& context);

// The screen's measures without a display: ascent 16, 96 pixels per inch, a current
// platform. The window code may overwrite them with what Qt measures.
void read_screen_metrics(ScreenMetrics& metrics);

// Readies TAV.INI and TAV.DAT: first start from the template TAV.V, the migration of a
// file of the previous layout, or the refusal of any other version. 0 ready, -1 refused.
int16_t prepare_files(AppContext& context);

// An installed TAV's data folder checked, never made (for the options that only read): 0
// when it is the user's alone or not there, -1 refused with its message.
int16_t check_files_folder(const AppContext& context);

// TAV.INI and TAV.DAT present (their attributes cleared), the context's settings file
// created and its markers those of the current layout (ini_layout).
// 0 ready, -1 refused.
int16_t check_startup_files(AppContext& context);

// Runs the data set named by argument (parse_integer's notation), with the messages of the
// number and the data set (the run's own are its presenter's); the settings are not saved.
// The exit status: 0 after a run that ended normally, 1 after a refusal or a failure, 2 for
// a wrong number. With resume, only the files that did not succeed in the data set's last
// full run and the resumes after it (see resume.h).
int run_from_command_line(const AppContext& context, RunController& run, const char* argument,
                          bool resume = false);

}  // namespace tav
