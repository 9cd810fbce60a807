// The data-set record (2048 bytes, the unit of TAV.DAT) and the data file operations.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "veda1.h"

namespace tav {

#pragma pack(push, 1)
struct DataSetRecord {
    int16_t number;
    char title[33];
    char program[261];
    char cmd_before[256];
    char target_group[261];
    char cmd_after[256];
    char linked_name[261];
    uint16_t attr_mask;
    MatFilter mat_filter;
    uint8_t no_error_check;
    uint8_t attr_mode;
    uint8_t strict_wildcard;
    uint8_t use_linked;
    uint8_t linked_position;
    int16_t wait_type;
    int16_t wait_seconds;
    // The most programs of this data set that may run at the same time; 0 no limit (what
    // every record stored before the field existed holds).
    int16_t max_running;
    // Seconds a program of this data set may run before it is ended; 0 none. Little-endian.
    int32_t time_limit;
    // 1: each program's standard output and error are kept in a file under TAV.OUT.
    uint8_t keep_output;
    // Where the data set runs: 0 this computer (what every record stored before the field
    // existed holds), 1 a Slurm cluster.
    uint8_t run_on;
    // Further options of sbatch for a run on Slurm ("--partition=gpu --mem=4G"), split as a
    // command line is.
    char slurm_options[256];
    uint8_t reserved[429];
};
#pragma pack(pop)

static_assert(sizeof(DataSetRecord) == 2048);
static_assert(offsetof(DataSetRecord, title) == 2);
static_assert(offsetof(DataSetRecord, program) == 35);
static_assert(offsetof(DataSetRecord, cmd_before) == 296);
static_assert(offsetof(DataSetRecord, target_group) == 552);
static_assert(offsetof(DataSetRecord, cmd_after) == 813);
static_assert(offsetof(DataSetRecord, linked_name) == 1069);
static_assert(offsetof(DataSetRecord, attr_mask) == 1330);
static_assert(offsetof(DataSetRecord, mat_filter) == 1332);
static_assert(offsetof(DataSetRecord, no_error_check) == 1346);
static_assert(offsetof(DataSetRecord, attr_mode) == 1347);
static_assert(offsetof(DataSetRecord, strict_wildcard) == 1348);
static_assert(offsetof(DataSetRecord, use_linked) == 1349);
static_assert(offsetof(DataSetRecord, linked_position) == 1350);
static_assert(offsetof(DataSetRecord, wait_type) == 1351);
static_assert(offsetof(DataSetRecord, wait_seconds) == 1353);
static_assert(offsetof(DataSetRecord, max_running) == 1355);
static_assert(offsetof(DataSetRecord, time_limit) == 1357);
static_assert(sizeof(DataSetRecord::time_limit) == 4);
static_assert(offsetof(DataSetRecord, keep_output) == 1361);
static_assert(offsetof(DataSetRecord, run_on) == 1362);
static_assert(offsetof(DataSetRecord, slurm_options) == 1363);
static_assert(offsetof(DataSetRecord, reserved) == 1619);
// The record is stored as the host holds it in memory; its numbers are little-endian.
static_assert(std::endian::native == std::endian::little);

// The time limit a run uses: a stored value below 0 means none, one above the highest is
// taken as the highest.
inline constexpr int32_t kTimeLimitHigh = 86400;
inline int32_t time_limit_seconds(const DataSetRecord& record) {
    const int32_t stored = record.time_limit;  // a packed field: std::clamp takes references
    return std::clamp<int32_t>(stored, 0, kTimeLimitHigh);
}
// The most programs a run starts at once (0 no limit): a stored value below 0 means no limit,
// one above the highest is taken as the highest.
inline constexpr int kMaxRunningLow = 0, kMaxRunningHigh = 999;
inline int running_limit(const DataSetRecord& record) {
    const int16_t stored = record.max_running;  // a packed field
    return std::clamp<int>(stored, kMaxRunningLow, kMaxRunningHigh);
}
// Whether the run keeps the output: any value other than 0 keeps it (nothing is lost when a
// stored byte is neither 0 nor 1).
inline bool keeps_output(const DataSetRecord& record) { return record.keep_output != 0; }
// True when the stored max_running, time_limit or keep_output are not the values the run uses.
inline bool run_fields_corrected(const DataSetRecord& record) {
    return running_limit(record) != record.max_running ||
           time_limit_seconds(record) != record.time_limit || record.keep_output > 1;
}

// The values of run_on.
inline constexpr uint8_t kRunOnThisComputer = 0;
inline constexpr uint8_t kRunOnSlurm = 1;

// A text field of a record read from the file, up to its zero or the field's end.
template <std::size_t N>
std::string field_text(const char (&field)[N]) {
    std::size_t length = 0;
    while (length < N && field[length] != 0) ++length;
    return std::string(field, length);
}
// Copies text into a field, cut to at most limit bytes (and N - 1), zero-terminated.
template <std::size_t N>
void set_field_text(char (&field)[N], std::string_view text, std::size_t limit = N - 1) {
    std::size_t length = std::min({text.size(), limit, N - 1});
    std::copy_n(text.data(), length, field);
    field[length] = 0;
}

// Every field but number takes its default; the title is made from number.
void init_data_set(DataSetRecord& record);
// A record from the data file is untrusted: cuts every text at its field's last byte, since
// the engine reads the texts as zero-terminated strings.
void terminate_record_texts(DataSetRecord& record);
// number := 1, then init_data_set.
void new_data_set(DataSetRecord& record);
// The data file operations work on the context's TAV.DAT, within its settings' count of
// data sets, and show their messages in its boxes.
struct AppContext;

// TAV.DAT anew with data_set_count default records; 0 or -1 (the access message shown).
int16_t create_data_file(const AppContext& context);
// TAV.DAT anew holding exactly records (in their order), replaced whole: a crash leaves the
// old or the new file, and the new one is on disk when this returns 0. -1 with the access
// message shown; the old file is then as it was.
int16_t replace_data_file(const AppContext& context, const std::vector<DataSetRecord>& records);
// The records TAV.DAT holds (its whole records); 0 when it is missing, -1 when it is there
// but cannot be read.
int stored_record_count(const AppContext& context);
// The settings' count of data sets lowered to the records TAV.DAT holds, so that every number
// offered names a record and the next new one is written at the file's end; as it is when the
// file cannot be read. A count below the records (a crash after the editor added one) stays.
void limit_data_set_count(AppContext& context);
// Data set n into record; 0 or -1 (a message shown).
int16_t read_data_set(const AppContext& context, int n, DataSetRecord& record);
// The record at the place given by its number; 0 or -1 (a message shown).
int16_t write_data_set(const AppContext& context, const DataSetRecord& record);

}  // namespace tav
