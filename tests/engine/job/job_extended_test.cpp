// The extended job block through the exports of the real library: the dry run against a real
// run of the same block, per-file failures, who reaps the started programs, the file view and
// the argument split.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "job_support.h"
#include "platform/platform.h"

namespace {

using namespace job_test;
using Args = std::vector<std::string>;
namespace fs = std::filesystem;

// One launch or entry callback with what veda1_file_view gave for its job.
struct Seen {
    // Says which callback made the record. It also decides how number and value are read, since
    // the two callbacks pass them in different widths.
    Kind kind = Kind::Launch;
    // Phase 1 comes before the launch or the entry's files, phase 2 after them.
    int phase = 0;
    long number = 0;            // entry number, file number
    // Empty when the callback got a null pointer for its result, which keeps "no result" apart
    // from a result of 0.
    std::optional<long> value;  // file-loop result, launch result
    // The return value of veda1_file_view. The fields below are filled only when it is 1 and
    // otherwise keep their defaults.
    int has_view = 0;
    // Copies, because the view can no longer be asked for once the engine call has returned, while
    // the tests compare these texts long afterwards.
    std::string entry, program, command_line, target_path, linked_name_1, linked_name_2;
    int32_t file_number = 0, launch_result = 0, process_id = 0, failure = 0;
};

// Collects what the callbacks see, in call order. It must outlive the run of the block whose
// callbacks write into it.
struct ViewHost {
    std::vector<Seen> seen;
    // Optional hook that runs inside the launch callback, after the record is stored, so a test
    // can wait for the program or start a nested run at that moment.
    std::function<void(const Seen&, void* job)> during_launch;
    std::vector<Seen> launches(int phase) const {
        std::vector<Seen> out;
        for (const Seen& s : seen)
            if (s.kind == Kind::Launch && s.phase == phase) out.push_back(s);
        return out;
    }
};

// The callbacks are plain functions and find their recorder here. It has to be set before a block
// runs, and a nested run that swaps it must put it back.
ViewHost* g_view_host = nullptr;

// Common part of both callbacks: reads the phase through a3, then asks the engine for the view of
// this job. The caller has already read number and value with the width its callback uses.
Seen look(Kind kind, void* job, void* a3, long number, std::optional<long> value) {
    Seen s;
    s.kind = kind;
    s.phase = *static_cast<uint16_t*>(a3);
    s.number = number;
    s.value = value;
    Veda1FileView v{};
    s.has_view = veda1_file_view(job, &v);
    if (s.has_view == 1) {
        s.entry = v.entry;
        s.program = v.program;
        s.command_line = v.command_line;
        s.target_path = v.target_path;
        s.linked_name_1 = v.linked_name_1;
        s.linked_name_2 = v.linked_name_2;
        s.file_number = v.file_number;
        s.launch_result = v.launch_result;
        s.process_id = v.process_id;
        s.failure = v.failure;
    }
    return s;
}

// For a launch, a4 points to a 32-bit unsigned file number and a5, if not null, to a 32-bit
// result.
int16_t view_launch(uint16_t, void* job, void* a3, void* a4, void* a5, uint32_t, uint32_t) {
    std::optional<long> value;
    if (a5 != nullptr) value = *static_cast<int32_t*>(a5);
    Seen s = look(Kind::Launch, job, a3, *static_cast<uint32_t*>(a4), value);
    g_view_host->seen.push_back(s);
    // The hook gets the local copy s, so the reference stays valid even if a nested run adds
    // records to a vector.
    if (g_view_host->during_launch) g_view_host->during_launch(s, job);
    return 1;
}

// For an entry the widths are smaller: a 16-bit entry number and an 8-bit result. Reading them as
// in view_launch would take in neighbouring bytes.
int16_t view_entry(uint16_t, void* job, void* a3, void* a4, void* a5, uint32_t, uint32_t) {
    std::optional<long> value;
    if (a5 != nullptr) value = *static_cast<int8_t*>(a5);
    g_view_host->seen.push_back(look(Kind::Entry, job, a3, *static_cast<int16_t*>(a4), value));
    return 1;
}

int16_t view_error(uint16_t, void* block, void*, void*, void*, uint32_t, uint32_t) {
    Veda1FileView v{};
    EXPECT_EQ(veda1_file_view(block, &v), 0) << "the error callback gets the block, not a Job";
    return -1;
}

// Makes the block a version-2 one with the viewing callbacks.
void extend(Block& block, uint32_t flags) {
    // Sets the version as well as the flags, so a test that wants version 1 with these callbacks
    // must overwrite the version after calling extend.
    block.params.version = VEDA1_VERSION_EXTENDED;
    block.params.ext_flags = flags;
    block.params.launch_callback = view_launch;
    block.params.entry_callback = view_entry;
    block.params.error_callback = view_error;
}

// The length passed must be that of the terminated string, so the argument can be used either way.
// The context is the Args list that split hands over.
void collect(const char* argument, size_t length, void* context) {
    EXPECT_EQ(std::char_traits<char>::length(argument), length);
    static_cast<Args*>(context)->emplace_back(argument, length);
}

// Runs the engine's own splitter and checks that the count it returns equals the number of
// callbacks made.
Args split(const std::string& text) {
    Args out;
    const int32_t n = veda1_split_arguments(text.c_str(), collect, &out);
    EXPECT_EQ(n, static_cast<int32_t>(out.size()));
    return out;
}

// The engine's lines are in code page 932, while the recorder's arguments are compared as UTF-8.
// Splitting comes first and conversion second, because the splitter works on the code page bytes.
Args to_utf8(const Args& cp932_args) {
    Args out;
    for (const std::string& a : cp932_args) out.push_back(platform::utf8(a));
    return out;
}

// True when this process has no child at all, ended or running.
bool no_children() { return waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD; }

// Waits until the child has ended, leaving it unreaped.
void wait_ended_unreaped(pid_t pid) {
    // WNOWAIT leaves the ended child in place, so a later waitpid can still tell whether the
    // engine has reaped it. A plain waitpid here would take the child away and make that question
    // meaningless.
    siginfo_t info{};
    ASSERT_EQ(waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT), 0);
}

class JobExtended : public ::testing::Test {
protected:
    void SetUp() override {
        // Records left by an earlier test would otherwise be taken for errors of this one.
        ASSERT_TRUE(trace_records().empty());
        g_view_host = &view;
    }
    // The slash at the end is part of the result, so patterns and file names are appended
    // directly.
    std::string dir(const std::string& name) const { return data.path() + "/" + name + "/"; }

    Host host;  // for Block; the viewing callbacks record into view
    ViewHost view;
    RecorderLog log;
    tav_test::TempDir data;
};

// ------------------------------------------------------------------------- dry run

// Names a shell or a careless split would break: blanks, a tab, quotes, a leading '-', and
// double-byte names whose second byte is '\' in code page 932 (表, ソ).
const std::vector<std::string> kHostileNames = {
    "a b.txt", "tab\there.txt", "q\"uote.txt", "-rf.txt", "it's.txt", "表示.txt", "ソフト 1.txt"};

TEST_F(JobExtended, DryRunGivesTheFilesAndArgumentsOfARealRun) {
    for (const std::string& name : kHostileNames) data.file("my dir/" + name);
    data.file("my dir/other.doc");
    // Two entries: the first matches all the hostile names, the second nothing, so the entry
    // callbacks are seen with and without files. The file other.doc matches neither.
    const std::string group = platform::cp932(dir("my dir") + "*.txt;" + dir("my dir") + "*.none");
    // Shared by both runs, so that they differ in the dry-run flag and nothing else.
    auto fill = [&](Block& block) {
        block.set_group(group);
        block.slots[0] = "-x";
        // The pattern reads *:*\*.bak and takes folder and stem from the target, so "a b.txt"
        // gives "a b.bak" in the same folder.
        block.slots[1] = "*:*\\*.bak";
        // One slot can hold several arguments. This text is "quoted arg" "say ""hi""" and yields
        // two: quoted arg, and say "hi".
        block.slots[2] = "\"quoted arg\" \"say \"\"hi\"\"\"";
        block.slots[3] = "end";
        // Has no folder part, so the derived name is relative; that matters for -rf.txt below.
        block.slots[4] = "*.out";
        block.slots[5] = "last";
    };

    Block dry(group, host);
    fill(dry);
    extend(dry, VEDA1_DRY_RUN);
    EXPECT_EQ(dry.run(), 1);
    // A copy, as view.seen is cleared and refilled by the real run.
    const std::vector<Seen> dry_seen = view.seen;
    // Has to be checked before the real run, which starts programs of its own.
    EXPECT_TRUE(no_children()) << "a dry run started a program";
    EXPECT_FALSE(fs::exists(log.path()));
    EXPECT_TRUE(trace_records().empty());

    view.seen.clear();
    Block real(group, host);
    fill(real);
    extend(real, 0);
    EXPECT_EQ(real.run(), 1);
    const std::vector<Seen> real_seen = view.seen;

    // The same callbacks in the same order, with the same files, names and lines.
    ASSERT_EQ(dry_seen.size(), real_seen.size());
    const std::size_t n = kHostileNames.size();
    // The view holds the real run by now: one completed launch for each of the seven names, none
    // for other.doc.
    ASSERT_EQ(view.launches(2).size(), n);
    // Comparing by index also proves the order: a callback missing or swapped in either run shows
    // at the first index that differs.
    for (std::size_t i = 0; i < dry_seen.size(); ++i) {
        const Seen &d = dry_seen[i], &r = real_seen[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(d.kind, r.kind);
        EXPECT_EQ(d.phase, r.phase);
        EXPECT_EQ(d.number, r.number);
        EXPECT_EQ(d.has_view, 1);
        EXPECT_EQ(r.has_view, 1);
        EXPECT_EQ(d.entry, r.entry);
        EXPECT_EQ(d.program, TAV_RECORDER_PATH);
        EXPECT_EQ(d.target_path, r.target_path);
        EXPECT_EQ(d.command_line, r.command_line);
        EXPECT_EQ(d.linked_name_1, r.linked_name_1);
        EXPECT_EQ(d.linked_name_2, r.linked_name_2);
        EXPECT_EQ(d.file_number, r.file_number);
        EXPECT_EQ(d.failure, 0);
        if (d.kind == Kind::Launch && d.phase == 2) {
            // A dry run answers with a marker of its own and no process id, so a host can tell it
            // from a real start.
            EXPECT_EQ(d.value, VEDA1_DRY_RUN_STARTED);
            EXPECT_EQ(d.launch_result, VEDA1_DRY_RUN_STARTED);
            EXPECT_EQ(d.process_id, 0);
            ASSERT_TRUE(r.value.has_value());
            // Results from 32 up mean that the program was started.
            EXPECT_GE(*r.value, 32);
            EXPECT_EQ(r.launch_result, *r.value);
            EXPECT_GT(r.process_id, 0);
        }
        // Before the launch there is nothing to report yet, so result and process id must be 0 and
        // not left over from the previous file.
        if (d.kind == Kind::Launch && d.phase == 1) {
            EXPECT_EQ(d.launch_result, 0);
            EXPECT_EQ(d.process_id, 0);
        }
    }

    // Entry callbacks see the entry and its count of files, and no file.
    for (const Seen& d : dry_seen) {
        if (d.kind != Kind::Entry) continue;
        EXPECT_EQ(d.command_line, "");
        EXPECT_EQ(d.target_path, "");
        EXPECT_EQ(d.linked_name_1, "");
        EXPECT_EQ(d.launch_result, 0);
        if (d.phase == 1) {
            EXPECT_EQ(d.file_number, 0);
        }
    }
    // The entry that finds nothing keeps file number 0 into its phase 2.
    const Seen& last = dry_seen.back();
    EXPECT_EQ(last.kind, Kind::Entry);
    EXPECT_EQ(last.phase, 2);
    EXPECT_EQ(last.number, 2);
    EXPECT_EQ(last.value, 1);
    EXPECT_EQ(last.file_number, 0);
    EXPECT_EQ(last.target_path, "");
    EXPECT_EQ(last.entry, platform::cp932(dir("my dir") + "*.none"));
    // The first phase 2 of an entry closes *.txt, so its file number is the full count of seven.
    const auto first_entry_end = std::find_if(dry_seen.begin(), dry_seen.end(), [](const Seen& s) {
        return s.kind == Kind::Entry && s.phase == 2;
    });
    ASSERT_NE(first_entry_end, dry_seen.end());
    EXPECT_EQ(first_entry_end->file_number, static_cast<int32_t>(n));

    // What the dry run says each program receives is what each started program received.
    std::vector<Args> previewed, expected;
    // Only phase 2 is taken, since phase 1 reports the same line and would double each program.
    for (const Seen& d : dry_seen)
        if (d.kind == Kind::Launch && d.phase == 2)
            previewed.push_back(to_utf8(split(d.command_line)));
    for (const std::string& name : kHostileNames) {
        // A relative name that would read as an option is made to read as a path.
        const std::string path = dir("my dir") + name, stem = name.substr(0, name.size() - 4);
        // For -rf.txt the .out argument becomes ./-rf.out, while its .bak name already starts with
        // a folder and needs no prefix.
        expected.push_back({"-x", dir("my dir") + stem + ".bak", "quoted arg", "say \"hi\"", path,
                            "end", (name[0] == '-' ? "./" : "") + stem + ".out", "last"});
    }
    auto received = log.runs(static_cast<int>(n));
    // Neither the order in which files are found nor the order in which programs write their log
    // is fixed, so all three lists are sorted before they are compared.
    std::sort(previewed.begin(), previewed.end());
    std::sort(received.begin(), received.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(previewed, expected);
    EXPECT_EQ(received, expected);
}

// One way in which a single file cannot be launched, with the buffer size that brings it about and
// the failure code expected for it.
struct FailureCase {
    const char* name;
    std::string long_name;  // the file that fails; ok.txt beside it does not
    uint16_t buffer_size;
    int32_t failure;
    bool uses_slot;  // slot 1 sized so that only the long name overflows the line
};

// Lets the test framework print the case by its name in messages.
void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

class DryRunFailure : public JobExtended, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(DryRunFailure, IsReportedForTheFileAndTheRunGoesOn) {
    const FailureCase& c = GetParam();
    data.file("f/ok.txt");
    data.file("f/" + c.long_name);
    const std::string entry = dir("f") + "*.txt";
    const std::string ok_path = dir("f") + "ok.txt", long_path = dir("f") + c.long_name;
    // The slot length is buffer_size less 9 and the path length: with 200 bytes, slot, blank,
    // ok.bak, blank and path fill 199. The name longer-than-ok.txt adds 12 bytes to the linked
    // name and 12 to the path, 223 in all, so only that line overflows. The path of ok.txt must
    // stay below 191 bytes, or the subtraction wraps.
    auto fill = [&](Block& block) {
        block.params.buffer_size = c.buffer_size;
        block.slots[1] = "*.bak";
        // "<slot 1> ok.bak <path>" must fit in buffer_size - 1 bytes for ok.txt exactly.
        if (c.uses_slot) block.slots[0] = std::string(c.buffer_size - 9 - ok_path.size(), 's');
    };

    Block dry(entry, host);
    fill(dry);
    extend(dry, VEDA1_DRY_RUN);
    EXPECT_EQ(dry.run(), 1);
    EXPECT_TRUE(no_children());
    EXPECT_TRUE(trace_records().empty()) << "a per-file failure of a dry run is no error";

    // Both files appear in both phases, so a host hears of the failing file too and not only of
    // the one that works.
    const auto before = view.launches(1), after = view.launches(2);
    ASSERT_EQ(before.size(), 2u);
    ASSERT_EQ(after.size(), 2u);
    for (const Seen& s : after) {
        SCOPED_TRACE(s.target_path);
        // The two files may come in either order, so each record is told apart by its path.
        const bool fails = s.target_path == long_path;
        EXPECT_TRUE(fails || s.target_path == ok_path);
        EXPECT_EQ(s.failure, fails ? c.failure : 0);
        EXPECT_EQ(s.value, fails ? VEDA1_DRY_RUN_NOT_STARTED : VEDA1_DRY_RUN_STARTED);
        EXPECT_EQ(s.launch_result, *s.value);
        if (fails) {
            // With no usable line the view gives an empty one, not a truncated line that could
            // pass for a real command.
            EXPECT_EQ(s.command_line, "");
            // A name the failure kept from being derived is empty, never another file's.
            EXPECT_EQ(s.linked_name_1,
                      c.uses_slot ? c.long_name.substr(0, c.long_name.size() - 4) + ".bak" : "");
        } else {
            // The target path comes last here because the slots after it are empty and add
            // nothing.
            EXPECT_EQ(split(s.command_line).back(), ok_path);
            EXPECT_EQ(s.linked_name_1, "ok.bak");
        }
    }
    // Two records with different paths, each one of the two known, mean that each file was
    // reported once.
    EXPECT_NE(after[0].target_path, after[1].target_path);
    // The failure is already known in phase 1, before any launch would be tried.
    for (const Seen& s : before) EXPECT_EQ(s.failure, s.target_path == long_path ? c.failure : 0);

    // A real run of the same block ends at that file.
    view.seen.clear();
    Block real(entry, host);
    fill(real);
    extend(real, 0);
    EXPECT_EQ(real.run(), 255);
    EXPECT_EQ(trace_records(),
              (std::vector<Record>{{"A0004:0029", 9}, {"A0004:0030", 5}, {"KS0001:0022", 5}}));
    // The failing file gets no callback at all in a real run. The loop may be empty, if that file
    // is found first and ends the run at once.
    for (const Seen& s : view.launches(1)) EXPECT_EQ(s.target_path, ok_path);
}
// The first name is 254 bytes, which a file system with the usual limit of 255 accepts, but the
// folder in front makes the path too long; its 2048-byte buffer keeps the line length out of play.
// In the second case the path is short and only the line overflows.
INSTANTIATE_TEST_SUITE_P(Table, DryRunFailure,
                         ::testing::Values(FailureCase{"PathOverTheLimit",
                                                       std::string(250, 'n') + ".txt", 2048,
                                                       VEDA1_FAILURE_NAME_TOO_LONG, false},
                                           FailureCase{"LineOverTheBuffer", "longer-than-ok.txt",
                                                       200, VEDA1_FAILURE_LINE_TOO_LONG, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(JobExtended, LinkedNameOverTheLimitFailsOnlyThatFile) {
    data.file("g/a.txt");
    data.file("g/abcdefghij.txt");
    Block dry(dir("g") + "*.txt", host);
    // "/<250 d>/a.txt" is 257 bytes, the same with abcdefghij.txt 266.
    const std::string out_dir = "/" + std::string(250, 'd') + "/";
    // Slot 4 feeds linked_name_2, as slot 1 feeds linked_name_1. The folder need not exist, since
    // a dry run only derives the names.
    dry.slots[4] = out_dir + "*.*";
    extend(dry, VEDA1_DRY_RUN);
    EXPECT_EQ(dry.run(), 1);
    const auto after = view.launches(2);
    ASSERT_EQ(after.size(), 2u);
    for (const Seen& s : after) {
        SCOPED_TRACE(s.target_path);
        if (s.target_path == dir("g") + "a.txt") {
            EXPECT_EQ(s.failure, 0);
            EXPECT_EQ(s.linked_name_2, out_dir + "a.txt");
            // Just two arguments: empty slots leave no empty arguments behind.
            EXPECT_EQ(split(s.command_line), (Args{dir("g") + "a.txt", out_dir + "a.txt"}));
        } else {
            EXPECT_EQ(s.target_path, dir("g") + "abcdefghij.txt");
            EXPECT_EQ(s.failure, VEDA1_FAILURE_NAME_TOO_LONG);
            EXPECT_EQ(s.linked_name_2, "");
            EXPECT_EQ(s.command_line, "");
            EXPECT_EQ(s.value, VEDA1_DRY_RUN_NOT_STARTED);
        }
    }
}

// ---------------------------------------------------------------- who reaps

struct ReapCase {
    // One combination of block version and flags, with the side that has to reap the started
    // programs.
    const char* name;
    uint16_t version;
    uint32_t flags;
    bool host_reaps;
};

void PrintTo(const ReapCase& c, std::ostream* out) { *out << c.name; }

class Reaping : public JobExtended, public ::testing::WithParamInterface<ReapCase> {};

TEST_P(Reaping, EngineReapsItsChildrenUnlessTheHostDoes) {
    const ReapCase& c = GetParam();
    for (const char* name : {"1.txt", "2.txt", "3.txt"}) data.file(std::string("r/") + name);
    // The recorder inherits this and exits with 7, a value that shows the host gets the real
    // status and not a default 0.
    setenv("RECORDER_EXIT", "7", 1);
    std::vector<pid_t> pids;
    // Each program has ended before the next launch, whose start reaps ended children.
    view.during_launch = [&](const Seen& s, void*) {
        if (s.phase != 2) return;
        ASSERT_GE(*s.value, 32);
        // Version 1 offers no file view, so process_id stays 0 there and the launch result itself
        // is used as the process id.
        const pid_t pid = c.version == 1 ? static_cast<pid_t>(*s.value) : s.process_id;
        if (c.version == 2) {
            EXPECT_GT(s.process_id, 0);
        }
        pids.push_back(pid);
        wait_ended_unreaped(pid);
    };
    Block block(dir("r") + "*.txt", host);
    extend(block, c.flags);
    // Must follow extend, which sets the extended version.
    block.params.version = c.version;
    EXPECT_EQ(block.run(), 1);
    unsetenv("RECORDER_EXIT");
    ASSERT_EQ(pids.size(), 3u);

    for (pid_t pid : pids) {
        SCOPED_TRACE(pid);
        int status = 0;
        // The child is known to have ended, so WNOHANG can give only two answers: its id if it is
        // still unreaped, or -1 with ECHILD if the engine took it. The third program has no launch
        // after it, so the engine must also reap before run returns.
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (c.host_reaps) {
            ASSERT_EQ(r, pid) << "the engine took a child the host must reap";
            ASSERT_TRUE(WIFEXITED(status));
            EXPECT_EQ(WEXITSTATUS(status), 7);
        } else {
            EXPECT_EQ(r, -1);
            EXPECT_EQ(errno, ECHILD) << "the engine left an ended child unreaped";
        }
    }
    // Holds in both modes: where the host reaps, the loop above has just done so.
    EXPECT_TRUE(no_children());
    if (c.version == 1) {
        for (const Seen& s : view.seen) EXPECT_EQ(s.has_view, 0);
    }
}
// The first case sets the host-reaps bit on a version 1 block, where it has no effect, so the
// engine still reaps.
INSTANTIATE_TEST_SUITE_P(Modes, Reaping,
                         ::testing::Values(ReapCase{"Version1", 1, VEDA1_HOST_REAPS, false},
                                           ReapCase{"Version2", 2, 0, false},
                                           ReapCase{"Version2HostReaps", 2, VEDA1_HOST_REAPS,
                                                    true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(JobExtended, ProgramEndingAfterTheCallIsLeftToTheHost) {
    data.file("s/1.txt");
    setenv("RECORDER_EXIT", "3", 1);
    Block block(dir("s") + "*.txt", host);
    extend(block, VEDA1_HOST_REAPS);
    EXPECT_EQ(block.run(), 1);
    unsetenv("RECORDER_EXIT");
    const auto after = view.launches(2);
    ASSERT_EQ(after.size(), 1u);
    // The id is kept from the view, as nothing else tells the host which child it now owns.
    const pid_t pid = after[0].process_id;
    // The program has to be over before the second run, otherwise that run would have nothing it
    // could wrongly take and the test would prove nothing.
    wait_ended_unreaped(pid);
    // Another engine call reaps its own ended children, never this one.
    Block other(dir("nothing") + "*.txt", host);
    EXPECT_EQ(other.run(), 1);
    int status = 0;
    // Returns the id at once, since the child has already ended; had the other call reaped it,
    // this would give -1.
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_EQ(WEXITSTATUS(status), 3);
}

// ----------------------------------------------------------------- versions

TEST_F(JobExtended, UnknownExtensionBitsAreRefusedLikeAnUnknownVersion) {
    data.file("v/a.txt");
    // The lowest bit above the known ones, the highest, and one beside a known bit.
    const uint32_t unknown = (VEDA1_KNOWN_FLAGS + 1) & ~VEDA1_KNOWN_FLAGS;
    for (uint32_t flags : {unknown, 0x80000000u, VEDA1_DRY_RUN | 0x100u}) {
        SCOPED_TRACE(flags);
        Block block(";" + dir("v") + "*.txt;", host);
        extend(block, flags);
        // A marker value: if it is still 77 afterwards, the block was refused before the engine
        // counted its entries. The group text with its outer semicolons must stay as it was for
        // the same reason.
        block.params.entry_count = 77;
        EXPECT_EQ(block.run(), 255);
        EXPECT_TRUE(view.seen.empty());
        EXPECT_EQ(block.entry_count(), 77);
        EXPECT_EQ(block.group_text(), ";" + dir("v") + "*.txt;");
    }
    EXPECT_TRUE(trace_records().empty());
    EXPECT_TRUE(no_children());
}

TEST_F(JobExtended, Version1IgnoresTheExtensionBytes) {
    data.file("v/a.txt");
    Block block(dir("v") + "*.txt", host);
    extend(block, VEDA1_DRY_RUN | VEDA1_HOST_REAPS | 0xFF00u);
    block.params.version = 1;
    // Fills the reserved bytes with something other than zero, so a version 1 run that looked at
    // them would be noticed.
    std::memset(block.params.reserved_2, 0xAB, sizeof block.params.reserved_2);
    EXPECT_EQ(block.run(), 1);
    // The recorder really ran, so the dry-run bit was not obeyed.
    EXPECT_EQ(log.runs(1), (std::vector<Args>{{dir("v") + "a.txt"}}));
    ASSERT_EQ(view.launches(2).size(), 1u);
    for (const Seen& s : view.seen) EXPECT_EQ(s.has_view, 0) << "version 1 has no file view";
}

// ----------------------------------------------------------------- file view

TEST_F(JobExtended, FileViewRefusesWhatIsNotALiveCall) {
    Veda1FileView v{};
    // A marker that shows a refused call leaves the caller's view as it was.
    v.entry = "unchanged";
    EXPECT_EQ(veda1_file_view(nullptr, &v), 0);
    // An address the engine never handed out as a job. It has to be refused without being read as
    // one, since only an int lies there.
    int not_a_job = 0;
    EXPECT_EQ(veda1_file_view(&not_a_job, &v), 0);
    EXPECT_STREQ(v.entry, "unchanged");

    data.file("w/a.txt");
    void* kept = nullptr;
    // Keeps the job pointer beyond its lifetime on purpose, for the check after run, and tries a
    // null view while the job is still live.
    view.during_launch = [&](const Seen&, void* job) {
        kept = job;
        EXPECT_EQ(veda1_file_view(job, nullptr), 0);
    };
    Block block(dir("w") + "*.txt", host);
    extend(block, VEDA1_DRY_RUN);
    EXPECT_EQ(block.run(), 1);
    ASSERT_NE(kept, nullptr);
    // Validity depends on the call being in progress, so the same pointer that worked inside the
    // callback is now refused.
    EXPECT_EQ(veda1_file_view(kept, &v), 0) << "the call has returned";
    EXPECT_STREQ(v.entry, "unchanged");
}

TEST_F(JobExtended, NestedCallsEachSeeTheirOwnFile) {
    data.file("outer/o.txt");
    data.file("inner/i.txt");
    std::vector<std::string> outer_targets_inside, inner_targets;
    // Tells the hook which run called it. The copy given to the inner view captures the same
    // variables by reference, so both runs share this flag.
    bool nested = false;
    view.during_launch = [&](const Seen& s, void* job) {
        if (nested) {
            inner_targets.push_back(s.target_path);
            return;
        }
        // The outer launch nests once, in phase 1; its phase 2 passes by here and adds nothing.
        if (s.phase != 1) return;
        nested = true;
        ViewHost inner_view;
        inner_view.during_launch = view.during_launch;
        // From here to the restore, callbacks record into inner_view, so the outer list stays free
        // of inner files.
        ViewHost* saved = g_view_host;
        g_view_host = &inner_view;
        Host inner_host;
        Block inner(dir("inner") + "*.txt", inner_host);
        extend(inner, VEDA1_DRY_RUN);
        EXPECT_EQ(inner.run(), 1);
        g_view_host = saved;
        // The outer run goes on after the hook, so its host must be current again as well.
        g_host = &host;
        nested = false;
        Veda1FileView v{};
        // Asked only after the inner run has ended: the outer job must still be known, and must
        // still show o.txt and not the inner i.txt.
        ASSERT_EQ(veda1_file_view(job, &v), 1);
        outer_targets_inside.push_back(v.target_path);
    };
    Block outer(dir("outer") + "*.txt", host);
    extend(outer, VEDA1_DRY_RUN);
    EXPECT_EQ(outer.run(), 1);
    // The inner file appears twice, once for each launch phase.
    EXPECT_EQ(inner_targets, (Args{dir("inner") + "i.txt", dir("inner") + "i.txt"}));
    EXPECT_EQ(outer_targets_inside, (Args{dir("outer") + "o.txt"}));
}

// ----------------------------------------------------------------- argument split

struct SplitCase {
    const char* name;
    const char* text;
    Args args;
};

void PrintTo(const SplitCase& c, std::ostream* out) { *out << c.name; }

class SplitArguments : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitArguments, GivesEachArgumentInOrder) {
    const SplitCase& c = GetParam();
    EXPECT_EQ(split(c.text), c.args);
    // Without a callback the function only counts, and must reach the same number.
    EXPECT_EQ(veda1_split_arguments(c.text, nullptr, nullptr), static_cast<int32_t>(c.args.size()));
}
// Quotes group text and are dropped, even inside a word: x"y z"w is one argument, xy zw. A quoted
// nothing still counts, so a "" b gives three. In the last case 0x5C is the second byte of a
// double-byte character and has to stay with it.
INSTANTIATE_TEST_SUITE_P(
    Table, SplitArguments,
    ::testing::Values(SplitCase{"Empty", "", {}}, SplitCase{"OnlyBlanks", " \t  ", {}},
                      SplitCase{"RunsOfBlanksAndTabs", "  a  b\t\tc ", {"a", "b", "c"}},
                      SplitCase{"QuotedRunKeepsBlanks", "\"a b\" c", {"a b", "c"}},
                      SplitCase{"DoubledQuoteInsideQuotes", "\"say \"\"hi\"\"\"", {"say \"hi\""}},
                      SplitCase{"QuotesInsideAWord", "x\"y z\"w", {"xy zw"}},
                      SplitCase{"EmptyQuotedArgument", "a \"\" b", {"a", "", "b"}},
                      SplitCase{"UnclosedQuoteRunsToTheEnd", "a \"b c", {"a", "b c"}},
                      SplitCase{"TrailByteIsNoSeparator",
                                "\x95\x5C\x8E\xA6 \x83\x5C",
                                {"\x95\x5C\x8E\xA6", "\x83\x5C"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SplitArgumentsNull, GivesMinusOne) {
    int calls = 0;
    // A null text gives -1, which cannot be confused with the 0 of an empty one, and the callback
    // is not called.
    EXPECT_EQ(veda1_split_arguments(
                  nullptr, [](const char*, size_t, void* n) { ++*static_cast<int*>(n); }, &calls),
              -1);
    EXPECT_EQ(calls, 0);
}

}  // namespace
