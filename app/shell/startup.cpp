/*
 * Takes a new start from bare paths to checked settings and data files, or refuses it with a
 * message. init_paths fills the context's paths and read_screen_metrics its measures;
 * prepare_files needs both, since a first start writes the measures into the new settings file.
 * check_startup_files then opens what prepare_files accepted or made. The file steps refuse
 * through one helper, so their -1 means that the box has been shown and the caller only has to
 * end. run_from_command_line comes last and turns the run of one data set into an exit status.
 */
#include "app/shell/startup.h"

#include "app/shell/resume.h"

#include <cstdio>
#include <memory>
#include <string>

#include "app/core/context.h"
#include "app/core/data_folder.h"
#include "app/core/files.h"
#include "app/core/language.h"
#include "app/core/messages.h"
#include "app/core/paths.h"
#include "app/core/settings.h"
#include "app/run/run.h"
#include "app/shell/command_line_actions.h"
#include "app/shell/command_line_options.h"
#include "app/shell/migrate.h"
#include "app/store/dataset.h"
#include "platform/platform.h"

namespace tav {

namespace {

// An entry of that name that is no regular file (a FIFO, a device, a socket): opening it
// could block for ever or read without end.
bool special(const std::string& path) {
    uint8_t attributes = 0;
    // The system bit without the directory bit marks a special file. A name whose attributes
    // cannot be read, such as a missing one, is not special.
    return platform::get_attributes(path, attributes) &&
           (attributes & (platform::kAttrSystem | platform::kAttrDirectory)) ==
               platform::kAttrSystem;
}

// Present as the start-up checks see it: an ordinary, read-only, hidden or archive file of
// that name (a directory or a special file does not count).
bool present(const std::string& path) { return file_exists(path) == kFileFound && !special(path); }

// Hands back -1 so that a caller can show its message and leave in one return statement.
int16_t refuse(const AppContext& context, BoxKind kind, const std::string& message) {
    context.boxes->show(kind, message);
    return -1;
}

// The refusal of the data folder for its problem, naming the folder.
int16_t refuse_data_folder(const AppContext& context, platform::FolderProblem problem) {
    std::string text;
    switch (problem) {
        case platform::FolderProblem::Link:
            text = screen_text("tav::Startup",
                               "データフォルダがシンボリックリンクのため使用できません\r\n%s");
            break;
        case platform::FolderProblem::OtherOwner:
            text =
                screen_text("tav::Startup",
                            "データフォルダがほかのユーザーのものであるため使用できません\r\n%s");
            break;
        case platform::FolderProblem::OthersMayWrite:
        case platform::FolderProblem::NotPrivate:
            text =
                screen_text("tav::Startup",
                            "データフォルダにほかのユーザーが書き込めるため使用できません\r\n%s");
            break;
        // Also reached with None, when ready_data_folder fails without naming a problem.
        default:
            text = screen_text("tav::Startup", "データフォルダを作成できません\r\n%s");
    }
    // Only the first %s is replaced, so a folder name that itself contains %s stays as it is; a
    // text without the mark is shown without the folder.
    const std::size_t at = text.find("%s");
    if (at != std::string::npos) text.replace(at, 2, context.paths.data_dir);
    return refuse(context, BoxKind::Error, text);
}

// An installed TAV's data folder made and, before a first start, given the template.
int16_t ready_files_folder(const AppContext& context) {
    const Paths& p = context.paths;
    if (p.data_dir_is_program_dir) return 0;
    if (p.data_dir.empty())
        return refuse(context, BoxKind::Error,
                      screen_text("tav::Startup", "データフォルダが見つかりません"));
    platform::FolderProblem problem = platform::FolderProblem::None;
    if (!ready_data_folder(DataFolder{p.data_dir, false}, p.program_dir + kTemplateFileName,
                           &problem))
        return refuse_data_folder(context, problem);
    return 0;
}

}  // namespace

int16_t check_files_folder(const AppContext& context) {
    const Paths& p = context.paths;
    if (p.data_dir_is_program_dir || p.data_dir.empty()) return 0;
    std::string host;
    // No host path means nothing to check, so the start goes on. Trailing slashes are then cut, as
    // a lookup of "link/" follows the link and would hide it; "/" alone is kept.
    if (!platform::host_path(p.data_dir, host) || host.empty()) return 0;
    while (host.size() > 1 && host.back() == '/') host.pop_back();
    const platform::FolderProblem problem = platform::check_own_folder(host, false);
    if (problem == platform::FolderProblem::None || problem == platform::FolderProblem::Unreadable)
        return 0;
    return refuse_data_folder(context, problem);
}

namespace {

int16_t first_start(AppContext& context) {
    const Paths& p = context.paths;
    if (!present(p.template_path))
        return refuse(context, BoxKind::Warning,
                      screen_text("tav::Startup", "必要ファイルがありません"));
    // Clearing comes first, and its failure skips the rename. The rename uses up the template:
    // from here on TAV.INI exists, and a later prepare_files no longer takes the first-start path.
    if (!platform::clear_attributes(p.template_path) ||
        !platform::rename_file(p.template_path, p.ini_path))
        return refuse(context, BoxKind::Warning,
                      screen_text("tav::Startup", "初期化中にエラーが発生しました"));
    // Set before create_data_file, which is given only the context, and equal to the max_datanum1
    // written below.
    context.settings.data_set_count = 1;
    // The special check runs first, so create_data_file is never called on a FIFO or device of
    // that name.
    if (special(p.dat_path) || create_data_file(context) != 0)
        return refuse(context, BoxKind::Warning,
                      screen_text("tav::Startup", "データファイルの作成ができません"));
    // The three values are written as one batch. An IniWriteError from here is caught in
    // prepare_files, which calls this inside its try block.
    IniFile ini(p.ini_path);
    IniFile::Batch batch(ini);
    ini.write_integer("main", "fsf", context.screen.current_font_ascent);
    ini.write_integer("main", "ppe", context.screen.current_ppi);
    ini.write_integer("option", "max_datanum1", 1);
    batch.commit();
    return 0;
}

}  // namespace

// Shows no box itself when it returns false; run_windowed does that.
bool init_paths(AppContext& context) {
    std::string directory;
    // A folder whose name has no code page 932 form is named through a descriptor of it.
    if (!platform::program_directory_form(directory)) return false;
    // Finding no data folder is not a failure here: an empty name is passed on, and
    // ready_files_folder refuses an empty data_dir with its own message.
    std::optional<DataFolder> folder = choose_data_folder(data_folder_inputs(directory));
    set_paths(context.paths, directory, folder ? folder->dir : std::string());
    return true;
}

void read_screen_metrics(ScreenMetrics& metrics) {
    metrics.windows_95_or_later = 1;
    metrics.current_font_ascent = 16;
    metrics.current_ppi = 96;
}

int16_t prepare_files(AppContext& context) {
    const Paths& p = context.paths;
    if (ready_files_folder(context) < 0) return -1;
    try {
        // Must come before the present test, which is false for a special file too: a FIFO named
        // TAV.INI would otherwise count as a first start and the template be renamed over it.
        if (special(p.ini_path))
            return refuse(context, BoxKind::Error,
                          screen_text("tav::Startup", "ＩＮＩファイルが見つかりません"));
        if (!present(p.ini_path)) return first_start(context);
        IniFile ini(p.ini_path);
        const IniLayout layout = ini_layout(ini);
        if (layout == IniLayout::Current) return 0;
        if (layout == IniLayout::Previous) return migrate_settings(context, ini);
    } catch (const IniWriteError& error) {
        // What the general error handler shows for a failed settings write.
        return refuse(context, BoxKind::Error, error.what());
    }
    return refuse(context, BoxKind::Info,
                  screen_text("tav::Startup",
                              "このバージョンのデータファイルでは、\r\n"
                              "新バージョンへの移行処理は行えません"));
}

int16_t check_startup_files(AppContext& context) {
    const Paths& p = context.paths;
    if (!present(p.ini_path) || !platform::clear_attributes(p.ini_path))
        return refuse(context, BoxKind::Error,
                      screen_text("tav::Startup", "ＩＮＩファイルが見つかりません"));
    if (!present(p.dat_path) || !platform::clear_attributes(p.dat_path))
        return refuse(context, BoxKind::Error,
                      screen_text("tav::Startup", "データファイルが見つかりません"));
    // Stays in the context after a 0 return, where run_windowed reads the settings through it;
    // exit_routine releases it.
    context.settings_file = std::make_unique<IniFile>(p.ini_path);
    if (ini_layout(*context.settings_file) != IniLayout::Current)
        return refuse(context, BoxKind::Error,
                      screen_text("tav::Startup", "ＩＮＩのバージョンが異なります"));
    return 0;
}

int run_from_command_line(const AppContext& context, RunController& run, const char* argument,
                          bool resume) {
    const std::optional<int32_t> n =
        valid_data_set_number(context, argument != nullptr ? argument : "");
    if (!n) return kStatusUsage;
    std::optional<ResumePlan> plan;
    if (resume) {
        // A resume takes its record from the plan, so the data set is not read again below.
        plan = plan_resume(context, *n);
        if (!plan) return kStatusFailed;
    }
    DataSetRecord record{};
    if (plan) {
        record = plan->record;
    } else if (!read_named_data_set(context, *n, record)) {
        return kStatusFailed;
    }
    plan_cluster_runs_with_dry_run(run);
    bool ok = false;
    {
        // The inner block ends the progress display before the status is returned. It is made
        // ahead of set_counts_files, which depends on whether a line is shown.
        TerminalRunProgress progress(run, record.wait_type == 0);
        // Only a progress line that is shown needs the total.
        run.set_counts_files(progress.shown());
        // The plan keeps ownership of base, so it has to outlive this call; a run without resume
        // passes null.
        ok = run.run_checked(record, plan ? plan->base.get() : nullptr);
    }
    return ok ? kStatusDone : kStatusFailed;
}

}  // namespace tav
