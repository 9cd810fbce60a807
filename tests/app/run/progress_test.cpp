// The texts that show a run's progress: caption, tool tip, question and terminal line.
#include "app/run/progress.h"

#include <gtest/gtest.h>

#include <QStringList>

#include "platform/platform.h"

namespace tav {
namespace {

// The data set number and the title are fixed, so the expected texts can name them. An empty total
// means that the number of files is not known; whether it grows and how many are waited for keep
// their defaults unless a test sets them.
RunProgress progress(std::size_t started, std::optional<std::size_t> total, const char* file) {
    RunProgress p;
    p.data_set = 3;
    p.title = QString::fromUtf8("画像変換");
    p.started = started;
    p.total = total;
    p.file = QString::fromUtf8(file);
    return p;
}

TEST(ProgressTexts, CaptionShowsCountFileDataSetAndTitle) {
    const QString caption = progress_caption(progress(12, 200, "/data/in/写真 1.JPG"),
                                             QString::fromUtf8("ＴＡＶ for WIN"));
    // The count comes first, so a narrow task-bar button still shows it.
    EXPECT_TRUE(caption.contains("12/200")) << caption.toStdString();
    // indexOf gives -1 for a text that is not there, so this line also fails when the file name is
    // missing from the caption.
    EXPECT_LT(caption.indexOf("12/200"), caption.indexOf(QString::fromUtf8("写真 1.JPG")));
    EXPECT_FALSE(caption.contains("/data/in")) << "the caption names the file, not its folder";
    EXPECT_TRUE(caption.contains(QString::fromUtf8("データセット 3 画像変換")));
    EXPECT_TRUE(caption.endsWith(QString::fromUtf8(" - ＴＡＶ for WIN")));
}

TEST(ProgressTexts, CaptionWithoutTotalShowsTheCountAlone) {
    const QString caption = progress_caption(progress(5, std::nullopt, "C:\\W\\A.TXT"), "T");
    EXPECT_TRUE(caption.contains(QString::fromUtf8("実行中 5 A.TXT"))) << caption.toStdString();
    // Without a total there must be no slash after the count. The path has backslashes only, so
    // any slash found here would come from the count.
    EXPECT_FALSE(caption.contains("/"));
}

TEST(ProgressTexts, CaptionBeforeTheFirstFileHasNoFile) {
    const QString caption = progress_caption(progress(0, 4, ""), "T");
    // With no file, the separator follows the count after a single blank; no gap is left where the
    // name would stand.
    EXPECT_TRUE(caption.startsWith(QString::fromUtf8("実行中 0/4 - データセット 3")))
        << caption.toStdString();
}

TEST(ProgressTexts, ToolTipHasDataSetCountAndFullPathOnLinesOfTheirOwn) {
    const QStringList lines = progress_tool_tip(progress(2, 9, "/data/in/a b.txt")).split('\n');
    // An assertion that ends the test, because the lines are indexed below and a shorter list
    // would be read past its end.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], QString::fromUtf8("データセット 3 画像変換"));
    EXPECT_EQ(lines[1], QString::fromUtf8("起動 2 / 9 ファイル"));
    EXPECT_EQ(lines[2], QString::fromUtf8("/data/in/a b.txt"));
    // value(1) gives an empty string when there is no second line, so a missing line fails the
    // comparison instead of reading out of range.
    EXPECT_EQ(progress_tool_tip(progress(2, std::nullopt, "")).split('\n').value(1),
              QString::fromUtf8("起動 2 ファイル"));
}

TEST(ProgressTexts, ATotalThatMayStillGrowIsMarkedEverywhere) {
    struct Case {
        std::optional<std::size_t> total;
        bool grows;
        const char* count;
    };
    // Without a total there is nothing to grow.
    for (const Case& c :
         {Case{200, false, "12/200"}, Case{200, true, "12/200+"}, Case{std::nullopt, true, "12"}}) {
        SCOPED_TRACE(c.count);
        RunProgress p = progress(12, c.total, "/w/a.txt");
        p.total_grows = c.grows;
        EXPECT_TRUE(
            progress_caption(p, "T").startsWith(QString::fromUtf8("実行中 ") + c.count + " a.txt"));
        // The tool tip puts blanks around the slash: "12/200+" becomes "12 / 200+", while "12" has
        // no slash and stays as it is.
        const QString tip_count = QString(c.count).replace('/', " / ");
        EXPECT_EQ(progress_tool_tip(p).split('\n').value(1),
                  QString::fromUtf8("起動 %1 ファイル").arg(tip_count));
        EXPECT_EQ(TerminalProgress::line(12, c.total, "/w/a.txt", 80, c.grows),
                  std::string("TAV: ") + c.count + " /w/a.txt");
    }
}

// Once the last file is launched, its name gives way to the waiting text, in the caption after the
// count and in the tool tip on the third line.
TEST(ProgressTexts, AfterTheLastLaunchCaptionAndToolTipSayHowManyAreWaitedFor) {
    RunProgress p = progress(7, 7, "/data/in/last.txt");
    p.waiting_for = 3;
    const QString waiting = QString::fromUtf8("最後の 3 個の終了を待っています");
    EXPECT_EQ(progress_waiting_text(p), waiting);
    const QString caption = progress_caption(p, "T");
    EXPECT_TRUE(caption.startsWith(QString::fromUtf8("実行中 7/7 ") + waiting))
        << caption.toStdString();
    EXPECT_FALSE(caption.contains("last.txt"));
    const QStringList lines = progress_tool_tip(p).split('\n');
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[2], waiting);
}

TEST(ProgressTexts, QuestionKeepsItsTextAndPutsTheFileOnALineOfItsOwn) {
    const std::string file = platform::cp932("C:\\作業\\A.TXT");
    // The file goes in already in code page 932 and must come out byte for byte, so the expected
    // text is joined from converted pieces.
    EXPECT_EQ(continue_question(file), platform::cp932("続行しますか？") + "\n" + file);
    EXPECT_EQ(continue_question(""), platform::cp932("続行しますか？"));
}

TEST(TerminalLine, HoldsCountTotalAndFile) {
    EXPECT_EQ(TerminalProgress::line(3, 10, "/w/a.txt", 80), "TAV: 3/10 /w/a.txt");
    EXPECT_EQ(TerminalProgress::line(3, std::nullopt, "/w/a.txt", 80), "TAV: 3 /w/a.txt");
    // An empty file leaves no blank at the end of the line.
    EXPECT_EQ(TerminalProgress::line(0, 10, "", 80), "TAV: 0/10");
}

TEST(TerminalLine, ALongPathLosesItsBeginningAndNeverFillsTheLastColumn) {
    const std::string path = "/very/long/folder/name/that/goes/on/file.txt";
    const std::string line = TerminalProgress::line(1, 2, path, 30);
    // A width of 30 allows 29 columns: 9 for "TAV: 1/2 ", 3 for the dots and 17 for the end of the
    // path. A line that filled the last column could wrap, and the next carriage return would then
    // go back to the wrong row.
    EXPECT_EQ(line.size(), 29u) << line;
    EXPECT_EQ(line.substr(0, 12), "TAV: 1/2 ...");
    EXPECT_TRUE(line.ends_with("on/file.txt")) << line;
}

TEST(TerminalLine, WideCharactersCountTwoColumnsAndAreNeverCut) {
    // 9 columns of prefix leave 10 of 20: "..." and three wide characters (6 columns).
    const std::string line = TerminalProgress::line(1, 2, "/写真写真写真写真", 20);
    // After the prefix and the dots 7 columns are left. Three wide characters take 6, and the
    // seventh stays free because a fourth would need two.
    EXPECT_EQ(line, "TAV: 1/2 ...真写真") << line;
}

// Stands in for the terminal and the clock, so that a test sets the time itself. The functions
// made here hold this object's address, so it has to be declared before the progress object and
// must not move.
struct Recorded {
    std::vector<std::string> writes;
    double now = 0;
    TerminalProgress make(bool terminal) {
        return TerminalProgress(
            terminal, [this](std::string_view text) { writes.emplace_back(text); },
            [this] { return now; }, 80);
    }
};

TEST(TerminalProgress, WritesNothingWhenNotATerminal) {
    Recorded r;
    TerminalProgress progress = r.make(false);
    progress.update(1, 2, "/a");
    // Five seconds rule out the rate limit as the reason for the silence.
    r.now = 5;
    progress.update(2, 2, "/b");
    progress.finish();
    EXPECT_TRUE(r.writes.empty());
}

TEST(TerminalProgress, ShowsAtMostTenLinesASecondAndTheLastStateAtTheEnd) {
    Recorded r;
    TerminalProgress progress = r.make(true);
    for (int i = 1; i <= 100; ++i) {
        r.now = i * 0.01;  // a hundred files in one second
        progress.update(static_cast<std::size_t>(i), 100, "/f" + std::to_string(i));
    }
    progress.finish();
    ASSERT_GE(r.writes.size(), 3u);
    const std::size_t lines = r.writes.size() - 1;  // the last write ends the line
    // The updates are 0.01 s apart, from 0.01 to 1.00, so one line per tenth gives about ten. The
    // bounds leave room for rounding in the times and for a last line written by finish.
    EXPECT_LE(lines, 11u);
    EXPECT_GE(lines, 9u);
    // The carriage return goes back to the start of the row, and the sequence at the end erases
    // the rest of it, so a shorter line leaves nothing of a longer one behind.
    EXPECT_EQ(r.writes.front(), "\rTAV: 1/100 /f1\033[K");
    EXPECT_EQ(r.writes[r.writes.size() - 2], "\rTAV: 100/100 /f100\033[K");
    EXPECT_EQ(r.writes.back(), "\n");
}

TEST(TerminalProgress, AnUpdateAfterATenthOfASecondShowsAtOnce) {
    Recorded r;
    TerminalProgress progress = r.make(true);
    progress.update(1, std::nullopt, "/a");
    r.now = 0.05;
    // Only 0.05 s after the first line, so nothing is written. The update at 0.11 replaces this
    // state, and "/b" is not shown at all.
    progress.update(2, std::nullopt, "/b");
    EXPECT_EQ(r.writes.size(), 1u);
    r.now = 0.11;
    progress.update(3, std::nullopt, "/c");
    ASSERT_EQ(r.writes.size(), 2u);
    EXPECT_EQ(r.writes[1], "\rTAV: 3 /c\033[K");
    progress.finish();
    EXPECT_EQ(r.writes.back(), "\n");
    EXPECT_EQ(r.writes.size(), 3u) << "nothing was pending, so only the line end follows";
}

// The line end belongs to a progress line; with none written, finish must not add an empty row.
TEST(TerminalProgress, FinishWithoutAnyLineWritesNothing) {
    Recorded r;
    TerminalProgress progress = r.make(true);
    progress.finish();
    EXPECT_TRUE(r.writes.empty());
}

}  // namespace
}  // namespace tav
