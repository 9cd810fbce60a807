/*
 * Keeps the data sets in one file of equal-sized records without a header, addressed by a number
 * that starts at 1. Writing and reading a single record share the same open, offset and close
 * helpers, while creating or replacing the file writes it from the start. The int16_t functions
 * return 0 for success and -1 after telling the user in a message box. The count in the settings
 * limits what may be read, and limit_data_set_count brings it down to what the file really holds.
 */
#include "app/store/dataset.h"

#include <algorithm>
#include <cstring>

#include "app/core/context.h"
#include "app/core/language.h"
#include "app/core/messages.h"
#include "app/core/paths.h"
#include "app/core/settings.h"
#include "platform/platform.h"

namespace tav {

namespace {

// The struct's memory image is the file format, so changing its fields or padding moves every
// record in existing files.
constexpr uint64_t kRecordSize = sizeof(DataSetRecord);

void show_access_failure(const AppContext& context) {
    context.boxes->show(BoxKind::Error,
                        screen_text("tav::DataFile", "ファイルのアクセスに失敗しました"));
}

// Record 1 lies at offset 0 and record 3 at twice the record size. The number must be at least 1:
// zero would wrap to a huge unsigned offset, so callers check it first.
uint64_t record_offset(int number) { return static_cast<uint64_t>(number - 1) * kRecordSize; }

// Closes file; a failing close fails the operation with the access message.
void close_checked(const AppContext& context, platform::File& file, int16_t& result) {
    // A delayed write error may only show up when the file is closed, so an operation that had
    // succeeded can still turn into -1 here.
    if (!file.close()) {
        result = -1;
        show_access_failure(context);
    }
}

// Opens the existing data file for reading and writing. A read-only file is refused, as
// the open is refused for every user on DOS; the host would let a privileged user write.
bool open_existing(const AppContext& context, platform::File& file) {
    uint8_t attributes = 0;
    // When the attributes cannot be read, for example because the file is missing, the open below
    // decides the outcome.
    if (platform::get_attributes(context.paths.dat_path, attributes) &&
        (attributes & platform::kAttrReadOnly) != 0)
        return false;
    return file.open(context.paths.dat_path, platform::File::Mode::ReadWrite);
}

// Default records for the places first..last, so that a record written behind the end of
// the file never leaves undefined records before it.
bool write_default_records(platform::File& file, int first, int last) {
    // Writes from the current file position, so the caller must already have moved to the place of
    // first. An empty range writes nothing and succeeds.
    for (int number = first; number <= last; ++number) {
        DataSetRecord record;
        // Must be set before init_data_set, which keeps the number and builds the title from it.
        record.number = static_cast<int16_t>(number);
        init_data_set(record);
        if (!file.write_all(&record, sizeof record)) return false;
    }
    return true;
}

}  // namespace

// Puts a zero in the last byte of each text field, so reading it as a C string cannot run past the
// field. A text that fills its field completely loses its last byte.
void terminate_record_texts(DataSetRecord& record) {
    record.title[sizeof record.title - 1] = 0;
    record.program[sizeof record.program - 1] = 0;
    record.cmd_before[sizeof record.cmd_before - 1] = 0;
    record.target_group[sizeof record.target_group - 1] = 0;
    record.cmd_after[sizeof record.cmd_after - 1] = 0;
    record.linked_name[sizeof record.linked_name - 1] = 0;
    record.slurm_options[sizeof record.slurm_options - 1] = 0;
}

void init_data_set(DataSetRecord& record) {
    // Saved because the memset below clears it along with everything else.
    int16_t number = record.number;
    // Clearing the whole struct also covers the unused tails of the text fields, so no leftover
    // memory reaches the file.
    std::memset(&record, 0, sizeof record);
    record.number = number;
    set_field_text(record.title, "Title " + std::to_string(number), 32);
    record.attr_mask = 39;
    record.mat_filter.types = 1;
    record.mat_filter.attr_f = 255;
    record.mat_filter.modes_f = 255;
    record.wait_type = 1;
    record.wait_seconds = 0;
    record.max_running = 0;
    record.time_limit = 0;
    record.keep_output = 1;
}

void new_data_set(DataSetRecord& record) {
    record.number = 1;
    init_data_set(record);
}

int16_t create_data_file(const AppContext& context) {
    int16_t result = -1;
    DataSetRecord record;
    new_data_set(record);
    platform::File file;
    if (!file.open(context.paths.dat_path, platform::File::Mode::Write)) {
        show_access_failure(context);
        return -1;
    }
    // Stays true when the count is zero, so an empty file is a successful result.
    bool written = true;
    for (int number = 1; number <= context.settings.data_set_count; ++number) {
        // Only the number changes: every record keeps the title of data set 1.
        record.number = static_cast<int16_t>(number);
        if (!file.write_all(&record, sizeof record)) {
            show_access_failure(context);
            written = false;
            break;
        }
    }
    if (written) result = 0;
    close_checked(context, file, result);
    return result;
}

// The place in the vector decides the data set: records[0] is read back as number 1 whatever its
// number field holds.
int16_t replace_data_file(const AppContext& context, const std::vector<DataSetRecord>& records) {
    const std::string_view bytes(reinterpret_cast<const char*>(records.data()),
                                 records.size() * sizeof(DataSetRecord));
    if (!platform::write_file_atomic(context.paths.dat_path, bytes)) {
        show_access_failure(context);
        return -1;
    }
    return 0;
}

// Distinguishes a missing file, which gives 0, from one that exists but cannot be counted, which
// gives -1.
int stored_record_count(const AppContext& context) {
    platform::File file;
    uint64_t bytes = 0;
    if (!file.open(context.paths.dat_path, platform::File::Mode::Read) ||
        !file.is_regular_file(&bytes)) {
        uint8_t attributes = 0;
        return platform::get_attributes(context.paths.dat_path, attributes) ? -1 : 0;
    }
    // An incomplete record at the end is not counted: two and a half records give 2. The cap keeps
    // the result within int16_t, the type limit_data_set_count stores.
    return static_cast<int>(std::min<uint64_t>(bytes / kRecordSize, 0x7fff));
}

void limit_data_set_count(AppContext& context) {
    const int records = stored_record_count(context);
    // Only ever lowers the count: 50 in the settings with 30 records gives 30, while 20 stays 20.
    // An unreadable file, reported as -1, leaves it alone.
    if (records >= 0 && context.settings.data_set_count > records)
        context.settings.data_set_count = static_cast<int16_t>(records);
}

// Overwrites a record in place, or extends the file when the number lies behind its end. The file
// must already exist.
int16_t write_data_set(const AppContext& context, const DataSetRecord& record) {
    int16_t result = -1;
    platform::File file;
    if (!open_existing(context, file)) {
        show_access_failure(context);
        return -1;
    }
    uint64_t size = 0;
    int first_missing = 0;
    bool positioned = record.number >= 1 && file.size(size);
    if (positioned) {
        // With three whole records and number 6, this is 4: places 4 and 5 get default records and
        // the write below continues at place 6. An incomplete last record is overwritten, because
        // the division ignores it.
        first_missing = static_cast<int>(size / kRecordSize) + 1;
        if (first_missing < record.number) {
            positioned = file.seek(record_offset(first_missing)) &&
                         write_default_records(file, first_missing, record.number - 1);
        } else {
            positioned = file.seek(record_offset(record.number));
        }
    }
    if (!positioned) {
        show_access_failure(context);
    } else if (!file.write_all(&record, sizeof record)) {
        show_access_failure(context);
    } else {
        result = 0;
    }
    close_checked(context, file, result);
    return result;
}

int16_t read_data_set(const AppContext& context, int n, DataSetRecord& record) {
    // Checked against the settings before the file is touched, so this case gets its own message;
    // numbers below 1 end in the access message instead.
    if (n > context.settings.data_set_count) {
        context.boxes->show(BoxKind::Error,
                            screen_text("tav::DataFile", "その番号のデータはありません。"));
        return -1;
    }
    int16_t result = -1;
    platform::File file;
    // Opens for writing too, so a read-only data file cannot be read through this function either.
    if (!open_existing(context, file)) {
        show_access_failure(context);
        return -1;
    }
    if (n < 1 || !file.seek(record_offset(n))) {
        show_access_failure(context);
    } else {
        // The record is read into a copy first: a short read never leaves a half-changed
        // record with the caller.
        DataSetRecord read_record;
        std::size_t got = 0;
        auto* bytes = reinterpret_cast<char*>(&read_record);
        // One read may deliver only part of the record, so the rest is requested until it is
        // complete. Zero or a negative count ends the loop and leaves the total short.
        while (got < sizeof read_record) {
            long count = file.read(bytes + got, sizeof read_record - got);
            if (count <= 0) break;
            got += static_cast<std::size_t>(count);
        }
        if (got < sizeof read_record) {
            show_access_failure(context);
        } else {
            record = read_record;
            result = 0;
        }
    }
    close_checked(context, file, result);
    return result;
}

}  // namespace tav
