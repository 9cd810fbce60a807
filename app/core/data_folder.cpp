/*
 * Picks the folder for TAV's files and prepares it. data_folder_inputs() gathers the facts from
 * the environment and the disk, choose_data_folder() decides from these alone without touching
 * either, and ready_data_folder() then creates the chosen folder and copies the template into it.
 */
#include "app/core/data_folder.h"

#include <pwd.h>
#include <unistd.h>

#include <vector>

#include "app/core/paths.h"
#include "platform/platform.h"

namespace tav {

namespace {

// An absolute folder without its trailing separators ("/" stays "/").
std::optional<std::string> absolute_folder(const std::optional<std::string>& value) {
    // Relative and empty values count as unset, so choose_data_folder() moves on to its next
    // choice.
    if (!value || value->empty() || value->front() != '/') return std::nullopt;
    std::string folder = *value;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

// Avoids a double separator at the root: "/" and "tav/" give "/tav/".
std::string joined(const std::string& folder, const char* rest) {
    return folder == "/" ? "/" + std::string(rest) : folder + "/" + rest;
}

// The home folder of the user's account entry, in code page 932.
std::optional<std::string> account_home() {
    // sysconf() gives -1 when it knows no limit; the fixed size is used then.
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // The strings of entry lie in buffer, which must live as long as pw_dir is read. A user
    // without an entry gives 0 with found null, hence both tests.
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
        found == nullptr || found->pw_dir == nullptr)
        return std::nullopt;
    std::string cp932, back;
    // Only a name that converts back to the same bytes names the same folder.
    if (!platform::utf8_to_cp932(found->pw_dir, cp932) || !platform::cp932_to_utf8(cp932, back) ||
        back != found->pw_dir || cp932.find('\\') != std::string::npos)
        return std::nullopt;
    return cp932;
}

// Creates every missing folder above dir, each 0700 (the XDG rule for the base folders as
// well), then dir itself, which must be the user's alone.
platform::FolderProblem make_folders(const std::string& dir) {
    std::string host;
    if (!platform::host_path(dir, host) || host.empty()) return platform::FolderProblem::Unreadable;
    while (host.size() > 1 && host.back() == '/') host.pop_back();
    // Starts past the root and stops before the last name: for "/home/a/tav" it makes "/home" and
    // "/home/a". The last one is left to make_own_folder() and its stricter check.
    for (std::size_t slash = host.find('/', 1); slash != std::string::npos;
         slash = host.find('/', slash + 1)) {
        if (!platform::make_folder(host.substr(0, slash)))
            return platform::FolderProblem::Unreadable;
    }
    return platform::make_own_folder(host, false);
}

bool entry_exists(const std::string& cp932_path) {
    uint8_t attribute = 0;
    return platform::get_attributes(cp932_path, attribute);
}

}  // namespace

std::optional<DataFolder> choose_data_folder(const DataFolderInputs& inputs) {
    if (inputs.program_dir_writable) return DataFolder{inputs.program_dir, true};
    if (auto data_home = absolute_folder(inputs.xdg_data_home))
        return DataFolder{joined(*data_home, "tav/"), false};
    if (auto home = absolute_folder(inputs.home))
        return DataFolder{joined(*home, ".local/share/tav/"), false};
    return std::nullopt;
}

bool program_dir_writable(const std::string& program_dir) {
    std::string host;
    if (!platform::host_path(program_dir, host) || host.empty()) return false;
    // Creating a file in a folder takes both write and search permission.
    if (::access(host.c_str(), W_OK | X_OK) != 0) return false;
    return !entry_exists(program_dir + kInstalledMarker);
}

DataFolderInputs data_folder_inputs(const std::string& program_dir) {
    DataFolderInputs inputs;
    inputs.program_dir = program_dir;
    inputs.program_dir_writable = program_dir_writable(program_dir);
    std::string value;
    if (platform::get_environment("XDG_DATA_HOME", value)) inputs.xdg_data_home = value;
    // An empty HOME counts as unset. A relative one is kept and later dropped by
    // choose_data_folder(), without the account entry being asked.
    if (platform::get_environment("HOME", value) && !value.empty())
        inputs.home = value;
    else
        inputs.home = account_home();
    return inputs;
}

bool ready_data_folder(const DataFolder& folder, const std::string& template_path,
                       platform::FolderProblem* problem) {
    platform::FolderProblem found = platform::FolderProblem::None;
    // Gives the lines below a valid target when the caller wants no reason.
    if (problem == nullptr) problem = &found;
    *problem = platform::FolderProblem::None;
    if (folder.beside_program) return true;
    if (folder.dir.empty() || folder.dir.front() != '/') {
        *problem = platform::FolderProblem::Unreadable;
        return false;
    }
    *problem = make_folders(folder.dir);
    if (*problem != platform::FolderProblem::None) return false;
    const std::string copy = folder.dir + kTemplateFileName;
    // Either file shows that the folder is already set up, so the template must not replace it.
    if (entry_exists(folder.dir + kIniFileName) || entry_exists(copy)) return true;
    std::string content;
    if (!platform::read_file(template_path, content))
        return !entry_exists(template_path);  // a missing one is the first start's to report
    // A half-written copy would pass the test above at the next start, hence the atomic write.
    return platform::write_file_atomic(copy, content);
}

}  // namespace tav
