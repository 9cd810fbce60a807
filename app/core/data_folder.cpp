#include "app/core/data_folder.h"

#include <errno.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "app/core/paths.h"
#include "platform/platform.h"

namespace tav {

namespace {

// An absolute folder without its trailing separators ("/" stays "/").
std::optional<std::string> absolute_folder(const std::optional<std::string>& value) {
    if (!value || value->empty() || value->front() != '/') return std::nullopt;
    std::string folder = *value;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

std::string joined(const std::string& folder, const char* rest) {
    return folder == "/" ? "/" + std::string(rest) : folder + "/" + rest;
}

// The home folder of the user's account entry, in code page 932.
std::optional<std::string> account_home() {
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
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

// Creates one folder for the user alone; an existing folder is taken as it is.
bool make_folder(const std::string& cp932_path) {
    std::string host;
    if (!platform::host_path(cp932_path, host) || host.empty()) return false;
    if (::mkdir(host.c_str(), 0700) == 0) return true;
    if (errno != EEXIST) return false;
    struct stat st {};
    return ::stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Creates dir and every missing folder above it, each 0700 (the XDG rule for the base
// folders as well).
bool make_folders(const std::string& dir) {
    for (std::size_t slash = dir.find('/', 1); slash != std::string::npos;
         slash = dir.find('/', slash + 1)) {
        if (!make_folder(dir.substr(0, slash))) return false;
    }
    return dir.back() == '/' || make_folder(dir);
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
    if (::access(host.c_str(), W_OK | X_OK) != 0) return false;
    return !entry_exists(program_dir + kInstalledMarker);
}

DataFolderInputs data_folder_inputs(const std::string& program_dir) {
    DataFolderInputs inputs;
    inputs.program_dir = program_dir;
    inputs.program_dir_writable = program_dir_writable(program_dir);
    std::string value;
    if (platform::get_environment("XDG_DATA_HOME", value)) inputs.xdg_data_home = value;
    if (platform::get_environment("HOME", value) && !value.empty())
        inputs.home = value;
    else
        inputs.home = account_home();
    return inputs;
}

bool ready_data_folder(const DataFolder& folder, const std::string& template_path) {
    if (folder.beside_program) return true;
    if (folder.dir.empty() || folder.dir.front() != '/' || !make_folders(folder.dir)) return false;
    const std::string copy = folder.dir + kTemplateFileName;
    if (entry_exists(folder.dir + kIniFileName) || entry_exists(copy)) return true;
    std::string content;
    if (!platform::read_file(template_path, content))
        return !entry_exists(template_path);  // a missing one is the first start's to report
    return platform::write_file_atomic(copy, content);
}

}  // namespace tav
