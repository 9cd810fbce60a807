// Where TAV keeps TAV.INI, TAV.DAT and its other files. A program folder that the user can
// write (a portable folder, the build folder) keeps them beside the program; an installed
// program folder cannot be written, so they go to the user's data folder instead, which the
// first start fills from the installed template TAV.V.
// Paths are code page 932 texts, as everywhere in TAV.
#pragma once

#include <optional>
#include <string>

#include "platform/platform.h"

namespace tav {

// The name of the file that marks an installed program folder. Such a folder never holds
// the user's files, even for a user who could write it (root and a system package).
inline constexpr char kInstalledMarker[] = "INSTALLED";

// What the choice depends on.
struct DataFolderInputs {
    std::string program_dir;                   // ends with '/'
    bool program_dir_writable = true;          // and not an installed program folder
    std::optional<std::string> xdg_data_home;  // the variable's value when it is set
    std::optional<std::string> home;           // the user's home folder when it is known
};

struct DataFolder {
    std::string dir;             // ends with '/'
    bool beside_program = true;  // dir is the program folder
};

// The program folder when it is writable; otherwise $XDG_DATA_HOME/tav when that variable
// holds an absolute path, else ~/.local/share/tav. Nothing when no folder can be named
// (no absolute home folder either). Relative values are ignored, as the XDG rules say.
std::optional<DataFolder> choose_data_folder(const DataFolderInputs& inputs);

// True when TAV may keep its files in program_dir: the user can create files there and it
// holds no installed marker.
bool program_dir_writable(const std::string& program_dir);

// The inputs for the running process: program_dir's writability, $XDG_DATA_HOME, and $HOME
// (else the home folder of the user's account entry).
DataFolderInputs data_folder_inputs(const std::string& program_dir);

// Makes a data folder apart from the program usable: creates it (and missing parents) for
// the user alone (0700), and when it holds neither TAV.INI nor TAV.V, puts a copy of the
// template there as TAV.V, from which the first start makes TAV.INI. A missing template is
// left for the first start to report. Nothing to do beside the program. An existing folder
// is used only when it is the user's alone, as the instance folder is: a directory, not a
// link, owned by the user, which group and others cannot write; anything else (a folder that
// another user planted, a link) is refused untouched. False when the folder cannot be made,
// is refused (problem says why) or the template cannot be copied (problem None).
bool ready_data_folder(const DataFolder& folder, const std::string& template_path,
                       platform::FolderProblem* problem = nullptr);

}  // namespace tav
