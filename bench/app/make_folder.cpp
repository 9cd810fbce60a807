// Makes a program folder for the start-up and wait benchmarks: the built program's files,
// TAV.INI without beep and end message, COUNT empty files in files/, and data set 1 running
// PROGRAM over files/*.txt with the given wait.
// Usage: bench_app_make_folder DIR COUNT [PROGRAM [WAIT_TYPE [SECONDS]]]
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/core/settings.h"
#include "app/store/dataset.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("usage: bench_app_make_folder DIR COUNT [PROGRAM [WAIT_TYPE [SECONDS]]]\n",
                   stderr);
        return 2;
    }
    const fs::path root = fs::absolute(argv[1]);
    const int count = std::atoi(argv[2]);
    const std::string program = argc > 3 ? argv[3] : "/bin/true";
    const int wait_type = argc > 4 ? std::atoi(argv[4]) : 2;
    const int seconds = argc > 5 ? std::atoi(argv[5]) : 0;

    fs::create_directories(root / "files");
    for (const fs::directory_entry& entry : fs::directory_iterator(TAV_PROGRAM_DIR)) {
        if (entry.is_regular_file() && entry.path().filename() != "TAV.V")
            fs::copy_file(entry.path(), root / entry.path().filename(),
                          fs::copy_options::overwrite_existing);
    }
    for (int i = 0; i < count; ++i) std::ofstream(root / "files" / (std::to_string(i) + ".txt"));
    fs::remove(root / "TAV.INI");
    tav::IniFile ini((root / "TAV.INI").string());
    tav::IniFile::Batch batch(ini);
    tav::write_layout_markers(ini);
    ini.write_bool("option", "flag_not_bep1", 1);
    ini.write_bool("option", "flag_not_mes1", 1);
    ini.write_integer("option", "max_datanum1", 1);
    batch.commit();
    tav::DataSetRecord record{};
    record.number = 1;
    tav::init_data_set(record);
    tav::set_field_text(record.program, program);
    tav::set_field_text(record.target_group, (root / "files" / "*.txt").string());
    record.wait_type = static_cast<int16_t>(wait_type);
    record.wait_seconds = static_cast<int16_t>(seconds);
    std::ofstream(root / "TAV.DAT", std::ios::binary)
        .write(reinterpret_cast<const char*>(&record), sizeof record);
    return 0;
}
