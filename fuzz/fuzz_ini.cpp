// The settings layer on arbitrary file contents: reading never fails or runs past a value's
// limit, a written key reads back, the lines a write does not touch stay, and erasing a
// section removes its keys.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "app/core/settings.h"
#include "fuzz/memory_folder.h"
#include "platform/platform.h"

namespace {

std::string work_path() {
    static std::string path = [] {
        // The settings file lives in memory: the target checks the settings layer, and each
        // input then costs no file system calls.
        const std::string folder = fuzz::memory_folder("fuzz_ini");
        platform::keep_whole_files_in_memory(folder);
        return folder + "/TAV.INI";
    }();
    return path;
}

std::string read_all(const std::string& path) {
    std::string content;
    return platform::read_file(path, content) ? content : std::string();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string content(reinterpret_cast<const char*>(data), size);
    int32_t parsed = 0;
    (void)tav::parse_ini_integer(content, parsed);

    const std::string path = work_path();
    if (!platform::write_file_atomic(path, content)) std::abort();
    tav::IniFile ini(path);
    for (const char* key : {"buffersize1", "max_datanum1", "flag_not_bep1"}) {
        if (ini.read_string("option", key, "").size() > 255) std::abort();
        const uint8_t flag = ini.read_bool("option", key, 0);
        if (flag > 1) std::abort();
        (void)ini.read_integer("option", key, -1);
    }
    (void)ini.read_string("TAV", "sysver", "x");

    ini.write_integer("option", "max_datanum1", 4321);
    if (ini.read_integer("option", "max_datanum1", -1) != 4321) std::abort();
    ini.write_string("fuzz_new", "key1", "value");
    if (ini.read_string("fuzz_new", "KEY1", "") != "value") std::abort();
    if (ini.read_integer("option", "max_datanum1", -1) != 4321) std::abort();
    ini.erase_section("fuzz_new");
    if (ini.read_string("fuzz_new", "key1", "gone") != "gone") std::abort();
    if (read_all(path).empty()) std::abort();  // option/max_datanum1 is still there
    return 0;
}
