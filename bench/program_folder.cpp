// Writes the data sets and settings of a benchmark's program folder, as TAV stores them.
// Usage: bench_program_folder FOLDER [--option KEY=VALUE]... SET...
//   SET  PROGRAM|GROUP[|FIELD=VALUE]...   data sets 1, 2, ... in the order given; FIELD is
//        max_running, time_limit, keep_output, no_error_check, run_on or wait_type
// Each data set starts PROGRAM for every file of GROUP without a wait, its output not kept,
// unless its fields say otherwise. TAV.INI is written anew: this version's markers, and under
// [option] the number of data sets, no beep, no end message, no sub icon, then the options
// given (they win).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/settings.h"
#include "app/store/dataset.h"

namespace {

std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    for (std::size_t at = 0;;) {
        const std::size_t end = text.find(separator, at);
        parts.push_back(text.substr(at, end - at));
        if (end == std::string_view::npos) return parts;
        at = end + 1;
    }
}

bool fail(const std::string& why) {
    std::fprintf(stderr, "bench_program_folder: %s\n", why.c_str());
    return false;
}

bool set_field(tav::DataSetRecord& record, std::string_view name, int value) {
    if (name == "max_running")
        record.max_running = static_cast<int16_t>(value);
    else if (name == "time_limit")
        record.time_limit = value;
    else if (name == "keep_output")
        record.keep_output = static_cast<uint8_t>(value);
    else if (name == "no_error_check")
        record.no_error_check = static_cast<uint8_t>(value);
    else if (name == "run_on")
        record.run_on = static_cast<uint8_t>(value);
    else if (name == "wait_type")
        record.wait_type = static_cast<int16_t>(value);
    else
        return fail("unknown field " + std::string(name));
    return true;
}

bool parse_set(std::string_view text, int16_t number, tav::DataSetRecord& record) {
    const std::vector<std::string_view> parts = split(text, '|');
    if (parts.size() < 2) return fail("a data set is PROGRAM|GROUP[|FIELD=VALUE]...");
    record = tav::DataSetRecord{};
    record.number = number;
    tav::init_data_set(record);
    tav::set_field_text(record.title, "bench " + std::to_string(number));
    tav::set_field_text(record.program, parts[0]);
    tav::set_field_text(record.target_group, parts[1]);
    record.wait_type = 2;
    record.keep_output = 0;
    for (std::size_t i = 2; i < parts.size(); ++i) {
        const std::size_t equals = parts[i].find('=');
        if (equals == std::string_view::npos) return fail("FIELD=VALUE expected");
        const std::string value(parts[i].substr(equals + 1));
        if (!set_field(record, parts[i].substr(0, equals), std::atoi(value.c_str()))) return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("usage: bench_program_folder FOLDER [--option KEY=VALUE]... SET...\n", stderr);
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::map<std::string, std::string> options;
    std::vector<tav::DataSetRecord> records;
    for (int i = 2; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--option" && i + 1 < argc) {
            const std::string_view option = argv[++i];
            const std::size_t equals = option.find('=');
            if (equals == std::string_view::npos) {
                fail("KEY=VALUE expected");
                return 2;
            }
            options[std::string(option.substr(0, equals))] = option.substr(equals + 1);
            continue;
        }
        records.emplace_back();
        if (!parse_set(argument, static_cast<int16_t>(records.size()), records.back())) return 2;
    }
    std::ofstream(folder / "TAV.DAT", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(records.data()),
               static_cast<std::streamsize>(records.size() * sizeof(tav::DataSetRecord)));
    std::filesystem::remove(folder / "TAV.INI");
    tav::IniFile ini((folder / "TAV.INI").string());
    tav::IniFile::Batch batch(ini);
    tav::write_layout_markers(ini);
    ini.write_integer("option", "max_datanum1", static_cast<int32_t>(records.size()));
    for (const char* flag : {"flag_not_bep1", "flag_not_mes1", "flag_not_ico1"})
        ini.write_bool("option", flag, 1);
    for (const auto& [key, value] : options) ini.write_string("option", key, value);
    batch.commit();
    return 0;
}
