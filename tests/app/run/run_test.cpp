// The run controller on the real engine: the job block, the timed wait and the run command
// with its messages.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "app/core/messages.h"
#include "app/core/paths.h"
#include "app/core/settings.h"
#include "app/run/run.h"
#include "helpers/support.h"
#include "platform/platform.h"
#include "run_events.h"

namespace {

using tav::DataSetRecord;

std::string cp(const char* utf8) { return platform::cp932(utf8); }

// The controller gets no engine function here, so its calls reach the real engine and start real
// programs. Those write to a log in a directory of the test's own.
class RunTest : public ::testing::Test {
protected:
    void SetUp() override {
        context.boxes = &boxes;
        context.settings = tav::AppSettings{};
        log = dir.path() + "/recorder.log";
        // Started programs inherit the environment, which is how the recorder learns its log. The
        // last argument replaces the value left by the test before.
        setenv("RECORDER_LOG", log.c_str(), 1);
    }
    void TearDown() override {
        EXPECT_TRUE(boxes.boxes.empty()) << "the run reports; it shows nothing itself";
    }

    // A data set that starts the recording program for every *.txt file of files/.
    DataSetRecord recorder_set(int files, int16_t wait_type, int16_t wait_seconds = 0) {
        // With 0 files nothing is created and the pattern below finds only what earlier calls have
        // left in the folder.
        for (int i = 1; i <= files; ++i) dir.file("files/f" + std::to_string(i) + ".txt", "x");
        DataSetRecord record{};
        record.number = 1;
        tav::init_data_set(record);
        tav::set_field_text(record.program, TAV_RECORDER_PATH);
        tav::set_field_text(record.target_group, dir.path() + "/files/*.txt");
        record.wait_type = wait_type;
        record.wait_seconds = wait_seconds;
        return record;
    }
    // The started programs run on their own (the engine does not wait); their records are
    // complete once every child of this test process has ended.
    std::size_t launches() const {
        // Blocks until some child ends and returns -1 once there is none left, which ends the
        // loop.
        while (waitpid(-1, nullptr, 0) > 0) {
        }
        // The log comes into being with the first recorded start, so a missing file counts as no
        // launch.
        return std::filesystem::exists(log) ? tav_test::read_recorder_log(log).size() : 0;
    }

    tav::AppContext context;
    tav::ScriptedBoxes boxes;
    tav::RunController run{context};
    run_test::RunEvents ui{run};
    tav_test::TempDir dir;
    std::string log;
};

// One letter for each text, so a slot shows at once which field it came from.
DataSetRecord record_with_texts(uint8_t use_linked, uint8_t position) {
    DataSetRecord record{};
    record.number = 1;
    tav::init_data_set(record);
    tav::set_field_text(record.program, "prog");
    tav::set_field_text(record.cmd_before, "a");
    tav::set_field_text(record.cmd_after, "b");
    tav::set_field_text(record.linked_name, "c");
    record.use_linked = use_linked;
    record.linked_position = position;
    return record;
}

struct SlotCase {
    uint8_t use_linked;
    uint8_t position;
    const char* slot_texts[6];
};

// The linked name counts only when use_linked is exactly 1; the row with 2 gives the same slots as
// 0. Position 0 puts "c" in slot 2 and moves "a" to slot 3, position 2 moves "b" to slot 6, and
// position 4 leaves all six slots empty.
TEST(FillJobBlock, SlotsFollowTheLinkedNamePosition) {
    const SlotCase cases[] = {
        {0, 0, {"a", "", "", "b", "", ""}},  {0, 2, {"a", "", "", "b", "", ""}},
        {2, 1, {"a", "", "", "b", "", ""}},  {1, 0, {"", "c", "a", "b", "", ""}},
        {1, 1, {"a", "c", "", "b", "", ""}}, {1, 2, {"a", "", "", "", "c", "b"}},
        {1, 3, {"a", "", "", "b", "c", ""}}, {1, 4, {"", "", "", "", "", ""}},
    };
    for (const SlotCase& c : cases) {
        DataSetRecord record = record_with_texts(c.use_linked, c.position);
        JobParams block{};
        tav::fill_job_block(tav::AppSettings{}, record, block);
        const char* got[6] = {block.cmd_slot_1, block.cmd_slot_2, block.cmd_slot_3,
                              block.cmd_slot_4, block.cmd_slot_5, block.cmd_slot_6};
        for (int i = 0; i < 6; ++i) {
            SCOPED_TRACE("use_linked " + std::to_string(c.use_linked) + " position " +
                         std::to_string(c.position) + " slot " + std::to_string(i + 1));
            // An unused slot has to point at an empty text. The block starts zeroed, so a slot
            // that was not filled in would still be null and is caught before its text is
            // compared.
            ASSERT_NE(got[i], nullptr);
            EXPECT_STREQ(got[i], c.slot_texts[i]);
        }
    }
}

TEST(FillJobBlock, FieldsComeFromTheRecordAndTheSettings) {
    DataSetRecord record = record_with_texts(0, 0);
    tav::set_field_text(record.target_group, "x;y");
    record.attr_mask = 0x10;
    record.no_error_check = 1;
    record.strict_wildcard = 1;
    JobParams block;
    // The pattern marks what fill_job_block leaves alone; the check of user_value below relies on
    // it.
    std::memset(&block, 0xAB, sizeof block);
    tav::fill_job_block(tav::AppSettings{}, record, block);

    EXPECT_EQ(+block.version, 1);
    // The plus makes a value out of a packed member, which a reference could not be bound to.
    // Pointers are compared here, not texts, so the record has to stay alive and in place as long
    // as the block is used.
    EXPECT_EQ(+block.program, record.program);  // the engine reads the record's own texts
    EXPECT_EQ(+block.target_group, record.target_group);
    EXPECT_STREQ(+block.separator, ";");
    // The record's own 0x10 is ignored in this mode: 39 is 1 + 2 + 4 + 32.
    EXPECT_EQ(block.attr_mask, 39) << "attr_mode 0 hands the engine R, H, S, A";
    EXPECT_EQ(block.no_error_check, 1);
    EXPECT_EQ(block.strict, 1);
    EXPECT_EQ(block.use_mat, 0);
    EXPECT_EQ(+block.launch_callback, &tav::launch_callback);
    EXPECT_EQ(+block.entry_callback, &tav::entry_callback);
    EXPECT_EQ(+block.spare_callback, &tav::spare_callback);
    EXPECT_EQ(+block.error_callback, &tav::error_callback);
    EXPECT_EQ(uint32_t{block.user_value}, 0xABABABABu)
        << "fields the run does not own stay untouched";

    // Mode 1 hands over the record's own mask. The block is filled again without being reset, so
    // each field checked has to be written anew.
    record.attr_mode = 1;
    tav::fill_job_block(tav::AppSettings{}, record, block);
    EXPECT_EQ(block.attr_mask, 0x10);
    EXPECT_EQ(block.use_mat, 0);

    record.attr_mode = 2;
    record.mat_filter = MatFilter{3, 4, 5, 6, 7, 8, 9};
    tav::fill_job_block(tav::AppSettings{}, record, block);
    // The fill before left 0 here, so the 1 comes from mode 2.
    EXPECT_EQ(block.use_mat, 1);
    EXPECT_EQ(std::memcmp(&block.mat_filter, &record.mat_filter, sizeof(MatFilter)), 0);
}

TEST(FillJobBlock, BufferSizeIsKilobytesInSixteenBits) {
    // The product keeps its low sixteen bits: 63 * 1024 = 64512 still fits, 64 * 1024 = 65536
    // becomes 0, and 65 * 1024 = 66560 becomes 1024.
    const std::pair<int16_t, uint16_t> cases[] = {{2, 2048}, {63, 64512}, {64, 0}, {65, 1024}};
    DataSetRecord record = record_with_texts(0, 0);
    tav::AppSettings settings;
    for (auto [kilobytes, bytes] : cases) {
        settings.buffer_kilobytes = kilobytes;
        JobParams block{};
        tav::fill_job_block(settings, record, block);
        EXPECT_EQ(block.buffer_size, bytes) << "buffersize1 " << kilobytes;
    }
}

TEST_F(RunTest, TimedWaitLastsItsSecondsAndProcessesEvents) {
    // A stop chosen during the wait does not shorten it.
    ui.on_events = [this] { run.request_stop(); };
    double start = platform::monotonic_seconds();
    run.timed_wait(1);
    EXPECT_GE(platform::monotonic_seconds() - start, 1.0);
    EXPECT_GT(ui.processed, 1);

    ui.processed = 0;
    run.timed_wait(0);
    EXPECT_EQ(ui.processed, 0) << "a wait of 0 seconds processes nothing";
    // Negative seconds count like 0: the wait returns without an event pass.
    run.timed_wait(-3);
    EXPECT_EQ(ui.processed, 0);
}

// The setting changes only whether events are let through; the wait still lasts its full second.
TEST_F(RunTest, TimedWaitWithoutYieldingProcessesNoEvents) {
    context.settings.wait_without_events = 1;
    double start = platform::monotonic_seconds();
    run.timed_wait(1);
    EXPECT_GE(platform::monotonic_seconds() - start, 1.0);
    EXPECT_EQ(ui.processed, 0);
}

// The results are 1 for a file, 3 for a directory, 0 for a name missing from an existing folder
// and 253 when the folder itself is missing. The attribute is an optional output, which most of
// the calls here leave out.
TEST_F(RunTest, CheckProgramFileTellsFilesFromDirectories) {
    dir.file("prog", "x");
    EXPECT_EQ(tav::check_program_file((dir.path() + "/prog").c_str()), 1);
    uint16_t attribute = 0;
    EXPECT_EQ(tav::check_program_file(dir.path().c_str(), &attribute), 3);
    EXPECT_TRUE(attribute & platform::kAttrDirectory);
    EXPECT_EQ(tav::check_program_file((dir.path() + "/none").c_str()), 0);
    EXPECT_EQ(tav::check_program_file((dir.path() + "/no/such").c_str()), 253);
}

TEST_F(RunTest, MissingProgramOrDirectoryIsRefusedBeforeTheEngine) {
    // One matching file is there, so a run that got as far as the engine would start something.
    DataSetRecord record = recorder_set(1, 9);
    const std::string programs[] = {dir.path() + "/missing", dir.path() + "/files"};
    for (const std::string& program : programs) {
        ui.events.clear();
        tav::set_field_text(record.program, program);
        run.run_command(record);
        EXPECT_EQ(ui.events,
                  (std::vector<std::string>{"accepted", "program not found", "released"}));
    }
    EXPECT_EQ(launches(), 0u);
}

TEST_F(RunTest, ProgramFieldWithoutItsZeroIsTestedCutAtItsLastByte) {
    // The field's first 260 bytes name the program; its last byte is not a zero, as in a
    // damaged data file. The program test must not read past the field.
    DataSetRecord record = recorder_set(1, 9);
    std::string cut = dir.path() + "/";
    // Fills the name up to one byte short of the field. If the folder and its slash take 21
    // characters, 239 are added to reach 260. A folder path longer than the field would make the
    // subtraction wrap.
    cut += std::string(sizeof record.program - 1 - cut.size(), 'p');
    // The link gives the cut name a real program. The name with the extra "z" does not exist, so
    // the run succeeds only if the last byte is left out.
    std::filesystem::create_symlink(TAV_RECORDER_PATH, cut);
    // Copied as raw bytes so that no closing zero is written; the line after it fills the last
    // byte.
    std::memcpy(record.program, cut.data(), cut.size());
    record.program[sizeof record.program - 1] = 'z';
    run.run_command(record);
    EXPECT_EQ(ui.count("ended"), 1u);
    EXPECT_EQ(launches(), 1u);
}

TEST_F(RunTest, FailedLaunchIsReportedAsAFailedRun) {
    DataSetRecord record = recorder_set(1, 9);
    dir.file("not-a-program", "plain text");
    // A plain file without execute permission passes the program check and fails only when it is
    // started. That is why "call" and "returned" come before "failed" in the list.
    chmod((dir.path() + "/not-a-program").c_str(), 0644);
    tav::set_field_text(record.program, dir.path() + "/not-a-program");
    run.run_command(record);
    EXPECT_EQ(ui.events,
              (std::vector<std::string>{"accepted", "call", "returned", "failed", "released"}));
    EXPECT_FALSE(run.run_in_progress());
}

TEST_F(RunTest, NoToTheQuestionAfterTheFirstOfThreeFilesEndsTheRun) {
    DataSetRecord record = recorder_set(3, 0);
    ui.answers = {false};
    run.run_command(record);
    // launches() waits for the started program to end, so the log is complete when it is read
    // next.
    EXPECT_EQ(launches(), 1u);
    // The question names the file just started.
    const std::string started = tav_test::read_recorder_log(log).at(0).at(1);
    EXPECT_EQ(ui.questions, std::vector<std::string>{cp(started.c_str())});
    EXPECT_EQ(ui.events,
              (std::vector<std::string>{"accepted", "call", "returned", "ended", "released"}));
    EXPECT_FALSE(run.run_in_progress());
    EXPECT_FALSE(run.stop_requested());
}

TEST_F(RunTest, AllFilesRunWithQuestionsAfterEachLaunch) {
    DataSetRecord record = recorder_set(3, 0);
    ui.answers = {true, true, true};
    run.run_command(record);
    EXPECT_EQ(launches(), 3u);
    // Each question names the file started just before it, in the order of the launches.
    std::vector<std::string> expected;
    for (const auto& argv : tav_test::read_recorder_log(log))
        expected.push_back(cp(argv.at(1).c_str()));
    std::vector<std::string> asked = ui.questions;
    // The programs run side by side and may write to the log in another order than they were
    // started, so both lists are sorted before they are compared.
    std::sort(asked.begin(), asked.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(asked, expected);
    // Three different names: no file was asked about twice in place of another.
    EXPECT_EQ(std::set<std::string>(asked.begin(), asked.end()).size(), 3u);
    EXPECT_EQ(ui.count("ended"), 1u);
}

TEST_F(RunTest, TheProgressTotalGrowsEntryByEntryFromTheRunsOwnWalk) {
    // Entry 1 copies its two files to names that entry 2 takes; entry 3 finds nothing. Only a
    // count from the walk that launches can know entry 2's files, which exist once entry 1's
    // programs have run (one at a time, so each has ended before the next step).
    dir.file("a/1.txt", "x");
    dir.file("a/2.txt", "x");
    dir.file("b/none.doc", "x");
    DataSetRecord record{};
    record.number = 1;
    tav::init_data_set(record);
    tav::set_field_text(record.program, "/bin/sh");
    // The doubled quotes stand for quotes inside the argument, so the shell runs cp "$1" "$1".txt.
    // The word copy becomes $0, which leaves $1 for the file.
    tav::set_field_text(record.cmd_before, "-c \"cp \"\"$1\"\" \"\"$1\"\".txt\" copy");
    tav::set_field_text(record.target_group, dir.path() + "/a/*.txt;" + dir.path() +
                                                 "/a/*.txt.txt;" + dir.path() + "/b/*.txt");
    record.strict_wildcard = 1;
    record.max_running = 1;
    record.wait_type = 2;
    struct Seen {
        std::size_t started;
        std::optional<std::size_t> total;
        bool grows;
        bool operator==(const Seen&) const = default;
    };
    for (bool counts : {true, false}) {
        SCOPED_TRACE(counts);
        // Copies left by the first pass would match from the start and spoil the counts of the
        // second.
        std::filesystem::remove_all(dir.path_of("a"));
        dir.file("a/1.txt", "x");
        dir.file("a/2.txt", "x");
        run.set_counts_files(counts);
        std::vector<Seen> totals;  // each change of the total, with the launches before it
        const auto connection = QObject::connect(&run, &tav::RunController::progress_changed, [&] {
            const tav::RunProgress& p = run.progress();
            // The signal also comes when only the launches or the file change; those are skipped,
            // so the list holds one entry for each new state of the total.
            if (totals.empty() || totals.back().total != p.total ||
                totals.back().grows != p.total_grows)
                totals.push_back({p.started, p.total, p.total_grows});
        });
        run.run_command(record);
        // The slot refers to totals, which ends with this pass of the loop, so it must not stay
        // connected for the next run.
        QObject::disconnect(connection);
        EXPECT_EQ(run.finished_progress().started, 4u);
        // With counting, entry 1 makes the total 2 before any launch, entry 2 raises it to 4 after
        // two launches, and entry 3 adds nothing, so 4 is final. Without counting the total stays
        // empty and is not marked as growing.
        if (counts)
            EXPECT_EQ(totals, (std::vector<Seen>{{0, 2, true}, {2, 4, true}, {4, 4, false}}));
        else
            EXPECT_EQ(totals, (std::vector<Seen>{{0, std::nullopt, false}}));
    }
    EXPECT_EQ(ui.count("ended"), 2u);
}

TEST_F(RunTest, RunRefusedWhileAnotherIsInProgressLeavesItsRecord) {
    // The timed wait of one second after each launch is what lets events through, and with them
    // the second run command.
    DataSetRecord record = recorder_set(2, 1, 1);
    DataSetRecord other = recorder_set(0, 9);
    tav::set_field_text(other.title, "other");
    tav::set_field_text(other.target_group, dir.path() + "/other/*");
    bool tried = false;
    bool record_kept = false;
    ui.on_events = [&] {
        // There are many event passes during a wait; only the first one acts.
        if (tried) return;
        tried = true;
        // A copy, because the record itself is what the refused command might change.
        DataSetRecord running = run.record();
        run.run_command(other);
        record_kept = std::memcmp(&run.record(), &running, sizeof running) == 0;
    };
    run.run_command(record);
    EXPECT_TRUE(tried);
    EXPECT_TRUE(record_kept);
    EXPECT_EQ(ui.count("run refused"), 1u);
    EXPECT_EQ(launches(), 2u) << "the running data set went on";
}

TEST_F(RunTest, RunChosenAfterAForceStopStartsOnceTheStoppedCallHasReturned) {
    DataSetRecord first = recorder_set(3, 1, 1);
    dir.file("second/s.txt", "x");
    DataSetRecord second = first;
    tav::set_field_text(second.target_group, dir.path() + "/second/*.txt");
    // The second run is a copy of the first, which has a timed wait; this type takes the wait away
    // from it.
    second.wait_type = 9;
    bool forced = false;
    std::size_t launches_at_force = 0;
    bool first_kept = false;
    ui.on_events = [&] {
        if (forced) return;
        forced = true;
        // Force stop: the flags are cleared at once, the engine call unwinds later.
        run.force_stop();
        DataSetRecord running = run.record();
        run.run_command(second);
        // Collects the program started so far and counts it. The held run must not have added one,
        // so the number is 1.
        launches_at_force = launches();
        first_kept = std::memcmp(&run.record(), &running, sizeof running) == 0;
        EXPECT_TRUE(run.engine_call_active());
    };
    run.run_command(first);
    EXPECT_EQ(launches_at_force, 1u);
    EXPECT_TRUE(first_kept);
    ASSERT_EQ(launches(), 2u) << "first stopped after one file, then the second ran";
    auto log_entries = tav_test::read_recorder_log(log);
    // The last argument of the second start names the file from the second folder, so the second
    // launch was not another file of the stopped run.
    EXPECT_NE(log_entries[1].back().find("s.txt"), std::string::npos);
    EXPECT_FALSE(run.engine_call_active());
    // The force-stopped run still reports its own end once its call has returned, so there are
    // two.
    EXPECT_EQ(ui.count("ended"), 2u);
}

}  // namespace
