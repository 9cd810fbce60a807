/*
 * Checks how data set records are initialised, created, read and written by comparing exact bytes
 * in a file of fixed-size records. Expected bytes come from a builder that does not use the record
 * type, so a moved field or changed default shows as a mismatch. Fixture tests work in a temporary
 * directory, set the data set count apart from the file's real length, call the store, then check
 * the return value, the file and the message boxes. Several cases depend on that count and length
 * differing. A table test covers out-of-range run fields without a file.
 */
#include "app/store/dataset.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <cstdint>

#include <cstring>
#include <filesystem>
#include <string>

#include "app/core/context.h"
#include "app/core/messages.h"
#include "app/core/paths.h"
#include "app/core/settings.h"
#include "helpers/faults.h"
#include "helpers/support.h"
#include "platform/platform.h"

namespace {

using tav::DataSetRecord;
using tav_test::read_bytes;
using tav_test::write_bytes;

// Size of one stored record. The file has no header, so record n starts at (n - 1) * 2048.
// Comparing bytes_of with strings of this length also pins sizeof(DataSetRecord) to 2048.
constexpr std::size_t kRecord = 2048;

// Stores the low byte first whatever the host's byte order: 255 becomes FF 00. The caller must
// leave room for two bytes at the offset.
void put16(std::string& bytes, std::size_t at, uint16_t value) {
    bytes[at] = static_cast<char>(value & 0xFF);
    bytes[at + 1] = static_cast<char>(value >> 8);
}

// A default record as the file holds it, built from the byte layout alone.
std::string default_record_bytes(int16_t number, const std::string& title) {
    // Starting from zeros means that fields not set below are expected to be zero, including the
    // bytes after the title that end it. The replace swaps equal lengths, so the string stays 2048
    // bytes long.
    std::string bytes(kRecord, '\0');
    put16(bytes, 0, static_cast<uint16_t>(number));
    bytes.replace(2, title.size(), title);
    put16(bytes, 1330, 39);   // attr_mask
    put16(bytes, 1332, 1);    // types
    put16(bytes, 1334, 255);  // attr_f
    put16(bytes, 1340, 255);  // modes_f
    put16(bytes, 1351, 1);    // wait_type
    bytes[1361] = 1;          // keep_output
    return bytes;
}

// Copies the object's whole memory, so comparisons also cover reserved bytes and text behind a
// terminator, which a comparison field by field would miss.
std::string bytes_of(const DataSetRecord& record) {
    return std::string(reinterpret_cast<const char*>(&record), sizeof record);
}

class DataFile : public ::testing::Test {
protected:
    void SetUp() override {
        // The path is copied only after set_program_dir has filled context.paths. No data file is
        // created here, so tests of a missing file simply skip make_file.
        tav::set_program_dir(context.paths, dir.path() + "/");
        context.boxes = &boxes;
        path = context.paths.dat_path;
    }

    // A file of count default records numbered from 1.
    void make_file(int count) {
        // Leaves settings.data_set_count alone, so a test can make the file shorter or longer than
        // the configured count.
        std::string content;
        for (int n = 1; n <= count; ++n)
            content += default_record_bytes(n, "Title " + std::to_string(n));
        write_bytes(path, content);
    }

    // The boxes collect over a whole test, so count is the total of access failures expected so
    // far, not those of the last call.
    std::vector<std::string> access_failures(std::size_t count) const {
        return std::vector<std::string>(count, platform::cp932("ファイルのアクセスに失敗しました"));
    }

    // Members are destroyed in reverse order, so the context goes before the boxes it points to,
    // and the directory goes last.
    tav_test::TempDir dir;
    tav::ScriptedBoxes boxes;
    tav::AppContext context;
    std::string path;
};

TEST(DataSetRecordDefaults, InitMakesTitleFromNumberAndClearsTheRest) {
    DataSetRecord record;
    // Filling with 0x5A exposes any byte that init_data_set fails to reset. The number is set
    // afterwards because init_data_set keeps it and builds the title from it.
    std::memset(&record, 0x5A, sizeof record);
    record.number = 12;
    tav::init_data_set(record);
    EXPECT_EQ(bytes_of(record), default_record_bytes(12, "Title 12"));

    // The record still holds number 12 here, so the result shows that new_data_set sets the number
    // to 1 itself.
    tav::new_data_set(record);
    EXPECT_EQ(bytes_of(record), default_record_bytes(1, "Title 1"));
}

// The numbers run 1, 2, 3 while each title stays "Title 1". Records that write_data_set adds to
// fill a gap are different: their titles follow their own numbers.
TEST_F(DataFile, CreateWritesCountRecordsAllTitledAfterTheFirst) {
    context.settings.data_set_count = 3;
    ASSERT_EQ(tav::create_data_file(context), 0);
    EXPECT_EQ(read_bytes(path), default_record_bytes(1, "Title 1") +
                                    default_record_bytes(2, "Title 1") +
                                    default_record_bytes(3, "Title 1"));
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(DataFile, CreateReplacesAnExistingFileAndAcceptsZeroRecords) {
    // Ten old records must shrink to one, so creation has to cut the old content off and not just
    // overwrite its start. A count of zero succeeds and leaves an empty file.
    make_file(10);
    context.settings.data_set_count = 1;
    ASSERT_EQ(tav::create_data_file(context), 0);
    EXPECT_EQ(std::filesystem::file_size(path), kRecord);

    context.settings.data_set_count = 0;
    ASSERT_EQ(tav::create_data_file(context), 0);
    EXPECT_EQ(std::filesystem::file_size(path), 0u);
}

TEST_F(DataFile, CreateReportsAFailedWriteOnce) {
    context.settings.data_set_count = 3;
    tav_test::FailingPoints failing{platform::FaultPoint::Write};
    // Three records are due, yet a failing write must give a single box, not one per record.
    EXPECT_EQ(tav::create_data_file(context), -1);
    EXPECT_EQ(boxes.texts(), access_failures(1));
    EXPECT_EQ(boxes.boxes[0].kind, tav::BoxKind::Error);
}

TEST_F(DataFile, RecordReadBackEqualsTheRecordWritten) {
    make_file(3);
    context.settings.data_set_count = 3;
    DataSetRecord record;
    record.number = 2;
    tav::init_data_set(record);
    tav::set_field_text(record.program, "/usr/bin/prog");
    // In code page 932, 0x95 leads a two-byte character whose second byte, 0x5C, equals a
    // backslash. The bytes must come back unchanged. The dot also ends the hex escape before the
    // "d".
    tav::set_field_text(record.target_group, "*.txt;\x95\x5c.doc");
    record.mat_filter.attr_d = 7;
    record.wait_type = 0;
    record.wait_seconds = 999;
    ASSERT_EQ(tav::write_data_set(context, record), 0);

    DataSetRecord back;
    // The 0x77 filling makes sure that a match comes from the read and not from what the memory
    // held before.
    std::memset(&back, 0x77, sizeof back);
    ASSERT_EQ(tav::read_data_set(context, 2, back), 0);
    EXPECT_EQ(bytes_of(back), bytes_of(record));
    // Writing record 2 may touch only bytes 2048 to 4095. The second substr runs to the end of the
    // file, so it also shows that the file did not grow.
    EXPECT_EQ(read_bytes(path).substr(0, kRecord), default_record_bytes(1, "Title 1"));
    EXPECT_EQ(read_bytes(path).substr(2 * kRecord), default_record_bytes(3, "Title 3"));
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(DataFile, ProgramsAtOnceLieAtTheStartOfTheReservedBytes) {
    make_file(1);
    context.settings.data_set_count = 1;
    DataSetRecord record;
    record.number = 1;
    tav::init_data_set(record);
    EXPECT_EQ(int{record.max_running}, 0);  // read by value: the record is packed
    record.max_running = 0x0203;
    ASSERT_EQ(tav::write_data_set(context, record), 0);
    const std::string bytes = read_bytes(path);
    ASSERT_EQ(bytes.size(), kRecord);
    EXPECT_EQ(bytes.substr(1355, 2), std::string("\x03\x02", 2));  // 16 bits, little-endian
    EXPECT_EQ(bytes.substr(1357, 4), std::string(4, '\0'));
    EXPECT_EQ(bytes.substr(1362), std::string(686, '\0'));
    EXPECT_EQ(bytes.substr(0, 1355), default_record_bytes(1, "Title 1").substr(0, 1355));

    // A record stored before the field existed has zeros there: no limit.
    make_file(1);
    DataSetRecord old;
    ASSERT_EQ(tav::read_data_set(context, 1, old), 0);
    EXPECT_EQ(int{old.max_running}, 0);
}

TEST_F(DataFile, TimeLimitAndKeptOutputFollowTheProgramsAtOnce) {
    make_file(1);
    context.settings.data_set_count = 1;
    DataSetRecord record;
    record.number = 1;
    tav::init_data_set(record);
    // The braces copy the packed field into a temporary, because EXPECT_EQ takes its arguments by
    // reference and the field at offset 1357 is not aligned.
    EXPECT_EQ(int32_t{record.time_limit}, 0);
    EXPECT_EQ(int{record.keep_output}, 1);  // new data sets keep their output
    record.time_limit = 0x01020304;
    record.keep_output = 1;
    ASSERT_EQ(tav::write_data_set(context, record), 0);
    std::string bytes = read_bytes(path);
    // Four bytes of time_limit, lowest first, then the one byte of keep_output at 1361.
    EXPECT_EQ(bytes.substr(1357, 5), std::string("\x04\x03\x02\x01\x01", 5));
    EXPECT_EQ(bytes.substr(1362), std::string(686, '\0'));

    // Stored before the fields existed: zeros, so no time limit and no output kept.
    bytes.replace(1357, 5, std::string(5, '\0'));
    // A file from make_file would hold keep_output 1, so the older form needs these bytes cleared
    // by hand.
    write_bytes(path, bytes);
    DataSetRecord old;
    ASSERT_EQ(tav::read_data_set(context, 1, old), 0);
    EXPECT_EQ(int32_t{old.time_limit}, 0);
    EXPECT_FALSE(tav::keeps_output(old));
}

TEST(RunFields, StoredValuesOutOfRangeAreReadAsTheRunUsesThem) {
    struct Case {
        int32_t time_limit;
        uint8_t keep_output;
        int32_t used_limit;
        bool keeps;
        bool corrected;
    };
    // Limits are held within 0 to 86400 and any non-zero keep_output counts as true. A row is
    // corrected when the limit lies outside that range or keep_output is above 1: {10, 255} keeps
    // its limit of 10 but is still corrected.
    const Case cases[] = {
        {0, 0, 0, false, false},
        {30, 1, 30, true, false},
        {86400, 1, 86400, true, false},
        {86401, 0, 86400, false, true},
        {-5, 1, 0, true, true},
        {INT32_MIN, 0, 0, false, true},
        {INT32_MAX, 2, 86400, true, true},
        {10, 255, 10, true, true},
    };
    for (const Case& c : cases) {
        DataSetRecord r{};
        r.time_limit = c.time_limit;
        r.keep_output = c.keep_output;
        EXPECT_EQ(tav::time_limit_seconds(r), c.used_limit) << c.time_limit;
        EXPECT_EQ(tav::keeps_output(r), c.keeps) << int{c.keep_output};
        EXPECT_EQ(tav::run_fields_corrected(r), c.corrected)
            << c.time_limit << " " << int{c.keep_output};
    }
}

TEST_F(DataFile, WhereItRunsAndTheSbatchOptionsFollowTheKeptOutput) {
    make_file(1);
    context.settings.data_set_count = 1;
    DataSetRecord record;
    record.number = 1;
    tav::init_data_set(record);
    EXPECT_EQ(int{record.run_on}, int{tav::kRunOnThisComputer});
    record.run_on = tav::kRunOnSlurm;
    tav::set_field_text(record.slurm_options, "--partition=gpu --mem=4G");
    ASSERT_EQ(tav::write_data_set(context, record), 0);
    const std::string bytes = read_bytes(path);
    ASSERT_EQ(bytes.size(), kRecord);
    EXPECT_EQ(bytes[1362], '\x01');
    // The text has 24 characters, so the comparison includes two zeros behind it. The explicit
    // length is needed because a plain C string would stop at the first zero.
    EXPECT_EQ(bytes.substr(1363, 26), std::string("--partition=gpu --mem=4G\0\0", 26));
    // The options take 256 bytes from 1363, so the reserved rest starts at 1619 and its 429 bytes
    // reach 2048.
    EXPECT_EQ(bytes.substr(1619), std::string(429, '\0'));

    // A record stored before the fields existed runs on this computer, without options.
    make_file(1);
    DataSetRecord old;
    ASSERT_EQ(tav::read_data_set(context, 1, old), 0);
    EXPECT_EQ(int{old.run_on}, int{tav::kRunOnThisComputer});
    EXPECT_EQ(tav::field_text(old.slurm_options), "");

    // Options that fill the field to its end are cut before anything reads them.
    std::memset(old.slurm_options, 'x', sizeof old.slurm_options);
    // All 256 bytes are 'x' with no terminator. Ending the text inside the field costs one
    // character, which leaves 255.
    tav::terminate_record_texts(old);
    EXPECT_EQ(tav::field_text(old.slurm_options), std::string(255, 'x'));
}

TEST_F(DataFile, ReadBehindTheEndOfTheFileFailsWithTheAccessMessage) {
    make_file(4);
    // Number 5 is within the count, but the file ends after record 4, so the failure comes from
    // the file and not from the count check. The caller's record must stay as it was.
    context.settings.data_set_count = 5;
    DataSetRecord record;
    std::memset(&record, 0x33, sizeof record);
    const std::string before = bytes_of(record);
    EXPECT_EQ(tav::read_data_set(context, 5, record), -1);
    EXPECT_EQ(boxes.texts(), access_failures(1));
    EXPECT_EQ(bytes_of(record), before);
}

TEST_F(DataFile, ReadAboveTheCountShowsNoDataAndLeavesTheFileAlone) {
    make_file(2);
    const std::string before = read_bytes(path);
    // Number 3 is above the count of 2, which gives its own message instead of the access failure.
    context.settings.data_set_count = 2;
    DataSetRecord record;
    EXPECT_EQ(tav::read_data_set(context, 3, record), -1);
    EXPECT_EQ(boxes.texts(),
              std::vector<std::string>{platform::cp932("その番号のデータはありません。")});
    EXPECT_EQ(boxes.boxes[0].kind, tav::BoxKind::Error);
    EXPECT_EQ(read_bytes(path), before);
}

TEST_F(DataFile, ReadOfAMissingFileOrANumberBelowOneFails) {
    DataSetRecord record;
    EXPECT_EQ(tav::read_data_set(context, 1, record), -1);
    make_file(1);
    // Number 0 gets the access message, not the one for numbers above the count.
    EXPECT_EQ(tav::read_data_set(context, 0, record), -1);
    EXPECT_EQ(boxes.texts(), access_failures(2));
}

TEST_F(DataFile, WriteBehindTheEndExtendsTheFileWithDefaultRecords) {
    make_file(4);
    context.settings.data_set_count = 5;
    DataSetRecord record;
    record.number = 5;
    tav::init_data_set(record);
    ASSERT_EQ(tav::write_data_set(context, record), 0);
    EXPECT_EQ(std::filesystem::file_size(path), 5 * kRecord);

    // Number 8 is above the count of 5, yet writing accepts it where reading would refuse. Records
    // 6 and 7 are filled in so that record 8 lands at 7 * 2048.
    record.number = 8;
    tav::init_data_set(record);
    tav::set_field_text(record.title, "eight");
    ASSERT_EQ(tav::write_data_set(context, record), 0);
    std::string content = read_bytes(path);
    ASSERT_EQ(content.size(), 8 * kRecord);
    EXPECT_EQ(content.substr(5 * kRecord, kRecord), default_record_bytes(6, "Title 6"));
    EXPECT_EQ(content.substr(6 * kRecord, kRecord), default_record_bytes(7, "Title 7"));
    EXPECT_EQ(content.substr(7 * kRecord), bytes_of(record));
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(DataFile, WriteNeedsAnExistingFileAndReportsFailures) {
    DataSetRecord record;
    tav::new_data_set(record);
    // Writing extends a file but does not create one: with no file it fails and leaves none
    // behind.
    EXPECT_EQ(tav::write_data_set(context, record), -1);
    EXPECT_FALSE(std::filesystem::exists(path));

    make_file(1);
    const std::string before = read_bytes(path);
    {
        tav_test::FailingPoints failing{platform::FaultPoint::Open};
        EXPECT_EQ(tav::write_data_set(context, record), -1);
    }
    {
        // A failing close makes even a read return -1. Together with the missing file and the
        // failed open, that makes three boxes.
        tav_test::FailingPoints failing{platform::FaultPoint::Close};
        EXPECT_EQ(tav::read_data_set(context, 1, record), -1);
    }
    EXPECT_EQ(read_bytes(path), before);
    EXPECT_EQ(boxes.texts(), access_failures(3));
}

TEST_F(DataFile, ReadOnlyFileIsNeitherWrittenNorOpenedForReading) {
    make_file(1);
    const std::string before = read_bytes(path);
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    DataSetRecord record;
    tav::new_data_set(record);
    tav::set_field_text(record.title, "changed");
    EXPECT_EQ(tav::write_data_set(context, record), -1);
    // Mode 0444 permits reading, but read_data_set still fails, so it needs write access as well.
    // Mode bits do not hold back a superuser process.
    EXPECT_EQ(tav::read_data_set(context, 1, record), -1);
    EXPECT_EQ(read_bytes(path), before);
    EXPECT_EQ(boxes.texts(), access_failures(2));
}

}  // namespace
