// The dry-run driver on the real engine and real trees: the same files and arguments as a
// real run, nothing started, entries that find nothing and failing files marked.
#include "app/preview/preview.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/core/messages.h"
#include "app/core/settings.h"
#include "app/run/run.h"
#include "helpers/support.h"
#include "platform/platform.h"
#include "veda1.h"

namespace tav {
namespace {

using Kind = PreviewRow::Kind;
using Arguments = std::vector<std::string>;

// Literals here are UTF-8, the texts of a record code page 932.
std::string cp(const std::string& utf8) { return platform::cp932(utf8); }

// Sets up both sides of the comparison: a preview lists the arguments it expects, and the recorder
// program of a real run writes those it got to a log. The log lies in the fixture's own folder, so
// a test starts without entries from another.
class PreviewTest : public testing::Test {
protected:
    void SetUp() override {
        context.boxes = &boxes;
        log = dir.path_of("recorder.log");
        // Started programs inherit the environment, which is how the recorder learns where to
        // write.
        setenv("RECORDER_LOG", log.c_str(), 1);
    }

    AppSettings settings;

    // A base record for one group, with the recorder as its program. Tests change single fields
    // afterwards, before they hand the record to the preview or the run.
    DataSetRecord record_for(const std::string& group_utf8) const {
        DataSetRecord record{};
        record.number = 1;
        init_data_set(record);
        set_field_text(record.program, TAV_RECORDER_PATH);
        set_field_text(record.target_group, cp(group_utf8));
        record.wait_type = 2;  // no wait
        return record;
    }
    // The argv (after argv[0]) of every started program, once all of them have ended.
    std::vector<Arguments> recorded() const {
        // The run does not wait for its programs, so the log may still be incomplete when it
        // returns. This waits for any child of the test process and stops when waitpid has none
        // left.
        while (waitpid(-1, nullptr, 0) > 0) {
        }
        std::vector<Arguments> runs;
        // With nothing started there is no log, which means an empty list and not an error.
        if (!std::filesystem::exists(log)) return runs;
        for (auto argv : tav_test::read_recorder_log(log)) {
            argv.erase(argv.begin());
            runs.push_back(argv);
        }
        return runs;
    }
    // The preview holds its arguments in code page 932 while the log is compared in UTF-8, so they
    // are converted here. Marked rows are left out because they stand for no started program.
    static std::vector<Arguments> arguments_of(const Preview& preview) {
        std::vector<Arguments> runs;
        for (const PreviewRow& row : preview.rows) {
            if (row.kind != Kind::File) continue;
            Arguments utf8;
            for (const std::string& a : row.arguments) utf8.push_back(platform::utf8(a));
            runs.push_back(utf8);
        }
        return runs;
    }

    AppContext context;
    ScriptedBoxes boxes;
    tav_test::TempDir dir;
    std::string log;
};

TEST_F(PreviewTest, GivesTheFilesAndArgumentsOfARealRunOnHostileNamesAndStartsNothing) {
    const std::vector<std::string> names = {"plain.txt",     "with blank.txt", "quote\"d.txt",
                                            "-dash.txt",     "写真 一.txt",    "it's.txt",
                                            "tab\there.txt", "new\nline.txt",  "esc\x1b[1m.txt"};
    for (const std::string& name : names) dir.file("in/" + name, "x");
    // Does not match *.txt, so a preview that lists it breaks the comparison with names.size().
    dir.file("in/other.dat", "x");
    DataSetRecord record = record_for(dir.path() + "/in/*.txt");
    // A pair of quotes inside a quoted text stands for one quote, and an empty pair is an argument
    // of its own. The text therefore gives four arguments: -x, a b, an empty one and say "hi".
    set_field_text(record.cmd_before, cp("-x \"a b\" \"\" \"say \"\"hi\"\"\""));
    // The two blanks at the end must not turn into a further argument.
    set_field_text(record.cmd_after, cp("end  "));
    record.use_linked = 1;
    record.linked_position = 3;
    set_field_text(record.linked_name, "*/*.bak");

    const Preview preview = make_preview(settings, record);
    EXPECT_TRUE(recorded().empty()) << "the preview started a program";
    errno = 0;
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD) << "the preview left a child behind";

    EXPECT_TRUE(preview.program_found);
    EXPECT_TRUE(preview.count_known);
    EXPECT_FALSE(preview.engine_failed);
    EXPECT_EQ(preview.file_count, names.size());
    ASSERT_EQ(preview.rows.size(), names.size());
    // Every argument as the program receives it: quotes and blanks of the texts, one
    // argument per file name, whatever it holds.
    for (const PreviewRow& row : preview.rows) {
        // Four from cmd_before, then the file, then end from cmd_after, then the linked name:
        // seven. The check is fatal because the lines below index up to 6.
        ASSERT_EQ(row.arguments.size(), 7u) << row.command_line;
        EXPECT_EQ(row.arguments[0], "-x");
        EXPECT_EQ(row.arguments[1], "a b");
        EXPECT_EQ(row.arguments[2], "");
        EXPECT_EQ(row.arguments[3], "say \"hi\"");
        EXPECT_EQ(row.arguments[4], row.file);
        EXPECT_EQ(row.arguments[5], "end");
        EXPECT_TRUE(row.arguments[6].ends_with(".bak")) << row.arguments[6];
        EXPECT_EQ(row.entry, cp(dir.path() + "/in/*.txt"));
    }

    DataSetRecord real = record;
    RunController run{context};
    ASSERT_GE(run.run_data_set(real), 0);
    std::vector<Arguments> started = recorded(), previewed = arguments_of(preview);
    // Programs started without waiting may write their log entries in another order than they were
    // started, so both lists are sorted before they are compared.
    std::sort(started.begin(), started.end());
    std::sort(previewed.begin(), previewed.end());
    EXPECT_EQ(previewed, started);
}

// A bare -rf.txt would reach the program looking like options. Both the preview and the run have
// to put ./ before it.
TEST_F(PreviewTest, ARelativeNameThatLooksLikeAnOptionKeepsItsPrefix) {
    dir.file("rel/-rf.txt", "x");
    const std::filesystem::path before = std::filesystem::current_path();
    // The entry *.txt has no folder, so the preview and the run must both happen while rel is the
    // current directory. The old directory comes back before the first check, so a failing one
    // cannot leave the process inside a folder that is about to be removed.
    std::filesystem::current_path(dir.path_of("rel"));
    const Preview preview = make_preview(settings, record_for("*.txt"));
    DataSetRecord real = record_for("*.txt");
    RunController run{context};
    run.run_data_set(real);
    std::filesystem::current_path(before);
    ASSERT_EQ(preview.rows.size(), 1u);
    EXPECT_EQ(preview.rows[0].arguments, Arguments{"./-rf.txt"});
    EXPECT_EQ(recorded(), std::vector<Arguments>{Arguments{"./-rf.txt"}});
}

// Four entries, of which the first and third find nothing. Each of those gets a row where its
// files would have stood, and a folder that does not exist counts as an empty entry, not as a
// failure of the engine.
TEST_F(PreviewTest, MarksEntriesThatFindNothingInTheirPlace) {
    dir.file("a/1.txt");
    dir.file("a/2.txt");
    dir.file("b/3.txt");
    const std::string missing = dir.path() + "/a/*.none", gone = dir.path() + "/nowhere/*.txt";
    const Preview preview =
        make_preview(settings, record_for(missing + ";" + dir.path() + "/a/*.txt;" + gone + ";" +
                                          dir.path() + "/b/*.txt"));
    EXPECT_EQ(preview.file_count, 3u);
    EXPECT_EQ(preview.empty_entry_count, 2u);
    EXPECT_FALSE(preview.engine_failed);
    std::vector<std::pair<Kind, std::string>> rows;
    for (const PreviewRow& row : preview.rows)
        rows.emplace_back(row.kind, row.kind == Kind::EmptyEntry
                                        ? row.entry
                                        : std::filesystem::path(row.file).filename().string());
    // The range covers rows 1 and 2, the two files of a/. The other rows keep their places, so the
    // order of the entries is still compared.
    std::sort(rows.begin() + 1, rows.begin() + 3);  // a directory lists in its own order
    const std::vector<std::pair<Kind, std::string>> expected = {{Kind::EmptyEntry, cp(missing)},
                                                                {Kind::File, "1.txt"},
                                                                {Kind::File, "2.txt"},
                                                                {Kind::EmptyEntry, cp(gone)},
                                                                {Kind::File, "3.txt"}};
    EXPECT_EQ(rows, expected);
}

// Two files fail for different reasons and one in the same walk is fine, so the test also shows
// that a failure does not end the walk.
TEST_F(PreviewTest, FilesThatWouldFailComeWithTheirReasonAndTheWalkGoesOn) {
    // Below the test folder, short.txt takes 1 + 200 + 1 + 9 = 211 bytes and the long name 1 + 200
    // + 1 + 84 = 286. A test folder with a short path thus keeps the first within 259 bytes, while
    // the second is over in any case.
    const std::string deep = std::string(200, 'd');
    dir.file(deep + "/short.txt");
    dir.file(deep + "/" + std::string(80, 'n') + ".txt");  // the full path passes 259 bytes
    // A name of quotes doubles on the command line and overflows a one-kilobyte buffer.
    dir.file("q/" + std::string(120, '"') + ".txt");
    // The texts before and after take 255 bytes each. The 120 quotes double to 240, and the linked
    // name repeats them, so the line has 510 + 480 = 990 bytes before its folders, endings and
    // blanks are added, which brings it over 1024. Without the linked name it would fit.
    settings.buffer_kilobytes = 1;
    DataSetRecord record =
        record_for(dir.path() + "/" + deep + "/*.txt;" + dir.path() + "/q/*.txt");
    set_field_text(record.cmd_before, std::string(255, 'b'));
    set_field_text(record.cmd_after, std::string(255, 'a'));
    record.use_linked = 1;
    record.linked_position = 3;
    set_field_text(record.linked_name, "*/*.*");

    const Preview preview = make_preview(settings, record);
    EXPECT_EQ(preview.file_count, 3u);
    EXPECT_EQ(preview.failed_count, 2u);
    std::vector<int32_t> failures;
    for (const PreviewRow& row : preview.rows) {
        if (row.kind == Kind::FailedFile) {
            failures.push_back(row.failure);
            EXPECT_TRUE(row.arguments.empty());
            EXPECT_FALSE(row.file.empty());
        } else {
            EXPECT_EQ(row.kind, Kind::File);
            EXPECT_TRUE(row.file.ends_with("short.txt"));
        }
    }
    // Sorted by code and not by place in the walk, so the expected list has to name the lower code
    // first.
    std::sort(failures.begin(), failures.end());
    EXPECT_EQ(failures,
              (std::vector<int32_t>{VEDA1_FAILURE_LINE_TOO_LONG, VEDA1_FAILURE_NAME_TOO_LONG}));
    EXPECT_TRUE(recorded().empty());
}

// The limit bounds the rows kept, not the walk: 30 files give 10 rows, a count of 30 that is still
// exact, and a summary that says the list was cut.
TEST_F(PreviewTest, RowsStopAtTheLimitWhileTheCountGoesOn) {
    for (int i = 0; i < 30; ++i) dir.file("many/" + std::to_string(i) + ".txt");
    PreviewOptions options;
    options.row_limit = 10;
    const Preview preview = make_preview(settings, record_for(dir.path() + "/many/*.txt"), options);
    EXPECT_EQ(preview.file_count, 30u);
    EXPECT_EQ(preview.rows.size(), 10u);
    EXPECT_TRUE(preview.rows_cut);
    EXPECT_TRUE(preview.count_known);
    EXPECT_TRUE(preview_summary(preview).join('\n').contains(QString::fromUtf8("先頭の 10 件")));
}

// Makes the same preview twice, once with its rows kept and once through a sink, and expects the
// same rows and the same report. That lets a caller write a long report without holding it in
// memory.
TEST_F(PreviewTest, StreamedRowsComeInTheirOrderAndNoneIsKept) {
    // Beyond any row limit, with an empty entry and a failing file among them.
    for (int i = 0; i < 30; ++i) dir.file("m/" + std::to_string(i) + ".txt");
    // Below the test folder the path takes 1 + 150 + 1 + 114 = 266 bytes, too long wherever that
    // folder lies.
    const std::string deep = std::string(150, 'd');
    dir.file(deep + "/" + std::string(110, 'n') + ".txt");  // the full path passes 259 bytes
    const DataSetRecord record = record_for(dir.path() + "/m/*.txt;" + dir.path() + "/*.none;" +
                                            dir.path() + "/" + deep + "/*.txt");
    PreviewOptions all;
    // The default limit would cut the reference list if it were below the 32 rows expected here.
    all.row_limit = SIZE_MAX;
    const Preview kept = make_preview(settings, record, all);

    PreviewOptions streamed;
    streamed.row_limit = 5;  // does not apply to a stream
    std::vector<PreviewRow> rows;
    // The return value tells the walk whether to go on. The row is copied because the sink gets
    // just a reference to it.
    streamed.row_sink = [&](const PreviewRow& row) {
        rows.push_back(row);
        return true;
    };
    const Preview preview = make_preview(settings, record, streamed);
    EXPECT_TRUE(preview.rows.empty());
    EXPECT_FALSE(preview.rows_cut);
    // The 30 files of m/ and the one that fails: a failing file counts as a file as well, an empty
    // entry does not.
    EXPECT_EQ(preview.file_count, 31u);
    EXPECT_EQ(preview.failed_count, 1u);
    EXPECT_EQ(preview.empty_entry_count, 1u);
    // Fatal, because the loop indexes both lists. Comparing them row by row relies on two walks of
    // unchanged folders listing the files in the same order.
    ASSERT_EQ(rows.size(), kept.rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].kind, kept.rows[i].kind) << i;
        EXPECT_EQ(rows[i].file, kept.rows[i].file) << i;
        EXPECT_EQ(rows[i].arguments, kept.rows[i].arguments) << i;
        EXPECT_EQ(dry_run_line(record.program, rows[i]),
                  dry_run_line(record.program, kept.rows[i]));
    }
    // Rows 0 to 29 are the files of m/, so the second entry stands at 30 and the third at 31.
    EXPECT_EQ(rows[30].kind, Kind::EmptyEntry);
    EXPECT_EQ(rows[31].kind, Kind::FailedFile);
    std::string report;
    for (const PreviewRow& row : rows) report += dry_run_line(record.program, row);
    // The full report is the plain sequence of the row lines and then the summary, so a line has
    // to bring its own line end.
    EXPECT_EQ(report + dry_run_summary(preview), dry_run_report(record.program, kept));
}

TEST_F(PreviewTest, ASinkThatTakesNoMoreEndsTheWalk) {
    for (int i = 0; i < 30; ++i) dir.file("m/" + std::to_string(i) + ".txt");
    PreviewOptions streamed;
    std::size_t taken = 0;
    // True for the first and second row, false for the third. The refused row has been handed over
    // by then, so three files are counted, and the total is unknown because the walk ended early.
    streamed.row_sink = [&](const PreviewRow&) { return ++taken < 3; };
    const Preview preview = make_preview(settings, record_for(dir.path() + "/m/*.txt"), streamed);
    EXPECT_EQ(taken, 3u);
    EXPECT_EQ(preview.file_count, 3u);
    EXPECT_FALSE(preview.count_known);
    EXPECT_FALSE(preview.engine_failed) << "a walk ended by the host is no failure";
}

// A limit of zero seconds is over as soon as it is looked at. The files counted until then are a
// lower bound, which the summary shows by its word for "or more".
TEST_F(PreviewTest, ACountPastItsTimeIsUnknown) {
    for (int i = 0; i < 30; ++i) dir.file("many/" + std::to_string(i) + ".txt");
    const DataSetRecord record = record_for(dir.path() + "/many/*.txt");
    PreviewOptions options;
    options.time_limit = 0.0;
    const Preview cut = make_preview(settings, record, options);
    EXPECT_FALSE(cut.count_known);
    EXPECT_FALSE(cut.engine_failed) << "a walk cut short is no failure";
    EXPECT_TRUE(preview_summary(cut).front().contains(QString::fromUtf8("以上")));
}

// The surplus semicolons are there to tempt a change of the group text in place. The record must
// come back byte for byte, and the one real entry must still find its file.
TEST_F(PreviewTest, TheCallersRecordStaysAsItWas) {
    dir.file("a/1.txt");
    const DataSetRecord record = record_for(";;" + dir.path() + "/a/*.txt;;");
    const DataSetRecord before = record;
    const Preview preview = make_preview(settings, record);
    EXPECT_EQ(preview.file_count, 1u);
    EXPECT_EQ(std::memcmp(&record, &before, sizeof record), 0);
}

// Neither problem hides the rest: the file of the first entry is still counted, although the
// program is missing and the second entry makes the walk end with a negative result. The summary
// has to tell both.
TEST_F(PreviewTest, AMissingProgramAndAFailingWalkAreTold) {
    dir.file("a/1.txt");
    DataSetRecord record = record_for(dir.path() + "/a/*.txt;Z:x*.txt");
    set_field_text(record.program, dir.path_of("no-such-program"));
    const Preview preview = make_preview(settings, record);
    EXPECT_FALSE(preview.program_found);
    EXPECT_TRUE(preview.engine_failed);
    EXPECT_LT(preview.engine_result, 0);
    EXPECT_EQ(preview.file_count, 1u);
    const QString summary = preview_summary(preview).join('\n');
    EXPECT_TRUE(summary.contains(QString::fromUtf8("実行ファイルが見つかりません")));
    EXPECT_TRUE(summary.contains(QString::fromUtf8("失敗で終わります")));
}

TEST_F(PreviewTest, TheTimeLimitIsShownAsTheRunUsesIt) {
    dir.file("a/1.txt");
    struct Case {
        int32_t stored;
        const char* shown;  // empty: no line
    };
    // Zero and negative values mean no limit and give no line. 90 is shown as stored, 500000 as
    // 86400, the largest value the run uses.
    const Case cases[] = {{0, ""},
                          {90, "時間制限: １つのプログラムにつき 90 秒"},
                          {-4, ""},
                          {500000, "時間制限: １つのプログラムにつき 86400 秒"}};
    for (const Case& c : cases) {
        DataSetRecord record = record_for(dir.path() + "/a/*.txt");
        record.time_limit = c.stored;
        const QString summary = preview_summary(make_preview(settings, record)).join('\n');
        // An empty text is contained in any summary, so these cases look for the label itself and
        // expect it to be absent.
        if (*c.shown == 0)
            EXPECT_FALSE(summary.contains(QString::fromUtf8("時間制限"))) << c.stored;
        else
            EXPECT_TRUE(summary.contains(QString::fromUtf8(c.shown))) << summary.toStdString();
    }
}

TEST_F(PreviewTest, TheLimitOfProgramsAtOnceIsShownAsTheRunUsesIt) {
    dir.file("a/1.txt");
    struct Case {
        int16_t stored;
        const char* shown;  // empty: no line
    };
    // Same pattern as for the time limit: zero and negative values give no line, 8 stays as it is,
    // 5000 is shown as 999.
    const Case cases[] = {
        {0, ""}, {8, "同時に実行する数: 最大 8"}, {-3, ""}, {5000, "同時に実行する数: 最大 999"}};
    for (const Case& c : cases) {
        DataSetRecord record = record_for(dir.path() + "/a/*.txt");
        record.max_running = c.stored;
        const QString summary = preview_summary(make_preview(settings, record)).join('\n');
        if (*c.shown == 0)
            EXPECT_FALSE(summary.contains(QString::fromUtf8("同時に実行する数"))) << c.stored;
        else
            EXPECT_TRUE(summary.contains(QString::fromUtf8(c.shown))) << summary.toStdString();
    }
}

TEST_F(PreviewTest, NothingFoundSaysNothingStarts) {
    const Preview preview = make_preview(settings, record_for(dir.path() + "/*.none"));
    EXPECT_EQ(preview.file_count, 0u);
    EXPECT_TRUE(
        preview_summary(preview).join('\n').contains(QString::fromUtf8("何も起動されません")));
}

TEST_F(PreviewTest, DryRunReportIsAShellScriptWithMarksAndTheCount) {
    dir.file("a/x y.txt");
    const std::string none = dir.path() + "/a/*.none";
    DataSetRecord record = record_for(none + ";" + dir.path() + "/a/*.txt");
    set_field_text(record.cmd_before, "-v");
    PreviewOptions all;
    all.row_limit = SIZE_MAX;
    const std::string report = dry_run_report(record.program, make_preview(settings, record, all));
    const std::string file = dir.path() + "/a/x y.txt";
    // The file name has a blank and gets quotes, while -v needs none. The program is expected
    // without quotes too, so the recorder's path may hold just characters that shell_quote leaves
    // alone. Marks and counts begin with a hash sign, which makes them comments to the shell.
    EXPECT_EQ(report, "# 該当するファイルがありません: " + none + "\n" + TAV_RECORDER_PATH +
                          " -v '" + file +
                          "'\n# ファイル数: 1 件\n# 何も見つからないエントリ: 1 件\n");
    // Run as a script, it starts exactly what the run would.
    const std::string script = dir.file("run.sh", report);
    // The shell passes RECORDER_LOG on to the recorder, so recorded() below reads this start as it
    // reads those of a real run.
    ASSERT_EQ(std::system(("/bin/sh " + script).c_str()), 0);
    EXPECT_EQ(recorded(), std::vector<Arguments>{(Arguments{"-v", file})});
}

TEST(FailureReason, EachKnownFailureHasItsOwnReason) {
    const QString line = failure_reason(VEDA1_FAILURE_LINE_TOO_LONG);
    const QString name = failure_reason(VEDA1_FAILURE_NAME_TOO_LONG);
    EXPECT_TRUE(line.contains(QString::fromUtf8("バッファサイズ")));
    EXPECT_TRUE(name.contains(QString::fromUtf8("長すぎます")));
    EXPECT_NE(line, name);
    // An unknown code still gives a text, with the number in it.
    EXPECT_TRUE(failure_reason(77).contains("77"));
}

struct QuoteCase {
    const char* argument;
    const char* quoted;
};

// A tilde would become the home directory, and a=b as the first word would be an assignment, so
// both get quotes although they look harmless. A single quote cannot stand inside single quotes:
// for it's the quotes are closed, an escaped quote follows, and they open again. Letters outside
// ASCII stay as they are.
TEST(ShellQuote, QuotesOnlyWhatAShellWouldRead) {
    for (const QuoteCase& c :
         {QuoteCase{"plain-name_1.txt", "plain-name_1.txt"},
          QuoteCase{"/a/b,c:d@e%f+g", "/a/b,c:d@e%f+g"}, QuoteCase{"", "''"},
          QuoteCase{"a b", "'a b'"}, QuoteCase{"it's", "'it'\\''s'"}, QuoteCase{"$HOME", "'$HOME'"},
          QuoteCase{"~", "'~'"}, QuoteCase{"a=b", "'a=b'"}, QuoteCase{"*.txt", "'*.txt'"},
          QuoteCase{"写真", "写真"}})
        EXPECT_EQ(shell_quote(c.argument), c.quoted) << c.argument;
}

// Sends awkward arguments through a real shell and compares what comes out, so it does not depend
// on how shell_quote writes its quotes.
TEST(ShellQuote, AShellReadsBackExactlyTheArguments) {
    const std::vector<std::string> arguments = {
        "",           "a b",       "it's",      "\"q\"", "$(echo no)", "`no`",    "a\\b",
        "semi;colon", "tab\there", "new\nline", "!bang", "写真 1",     "-n",      "*",
        "{a,b}",      "#hash",     "&",         "|",     "<>",         "\x1b[2J", "\xff\xfe"};
    // printf repeats its format for each argument and so puts a zero byte behind each one. An
    // argument can hold a line break but no zero byte, which makes that the one clear separator.
    std::string script = "printf '%s\\0'";
    for (const std::string& a : arguments) script += " " + shell_quote(a);
    // popen starts a shell of its own, so the whole script is quoted once more for it. The
    // arguments thus pass through two levels of quoting.
    const std::string command = "/bin/sh -c " + shell_quote(script);
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[256];
    // Appended by length, because the output holds zero bytes at which a C string would end.
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
    ASSERT_EQ(pclose(pipe), 0);
    std::vector<std::string> read_back;
    // A zero byte ends each argument instead of standing between two, so nothing is left over
    // after the last, and the empty first argument comes back as an empty text.
    for (std::size_t start = 0, end; (end = output.find('\0', start)) != std::string::npos;
         start = end + 1)
        read_back.push_back(output.substr(start, end - start));
    EXPECT_EQ(read_back, arguments);
}

// The row and the program come in code page 932, the line goes out in UTF-8. A backslash in the
// program's path is written as a slash, so "bin\my prog" appears as 'bin/my prog'.
TEST(ShellLine, ProgramAndArgumentsQuotedInUtf8) {
    PreviewRow row;
    row.arguments = {cp("写真 1.txt"), "-x", ""};
    EXPECT_EQ(shell_line(cp("/usr/bin/my prog"), row), "'/usr/bin/my prog' '写真 1.txt' -x ''");
    EXPECT_EQ(shell_line("bin\\my prog", PreviewRow{}), "'bin/my prog'")
        << "the program as the start hands it to the host";
}

// Marked rows become comments in a report that can be run as a script. A raw line break in a name
// would end the comment, and the shell would run what follows as a command.
TEST(DryRunLine, CommentsStayOneLineWhateverTheNamesHold) {
    PreviewRow failed;
    failed.kind = Kind::FailedFile;
    failed.file = "/deep/x\ntouch INJECTED\nyyy.txt";
    failed.failure = VEDA1_FAILURE_NAME_TOO_LONG;
    PreviewRow empty;
    empty.kind = Kind::EmptyEntry;
    empty.entry = "/none\r\nrm -rf x\x1b[2J;*.txt";
    for (const PreviewRow& row : {failed, empty}) {
        const std::string line = dry_run_line("/bin/true", row);
        EXPECT_TRUE(line.starts_with("# ")) << line;
        // The first control character found must be the last character of the line, its own line
        // end; an earlier one would have come from the name.
        EXPECT_EQ(line.find_first_of("\n\r\x1b"), line.size() - 1) << line;
    }
    // The line break appears as a backslash and the letter n, so the name can still be recognised.
    EXPECT_NE(dry_run_line("/bin/true", failed).find("/deep/x\\ntouch INJECTED\\nyyy.txt"),
              std::string::npos);
}

}  // namespace
}  // namespace tav
