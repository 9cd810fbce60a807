// The log window's table without a window: rows newest run first, the cell texts, the
// failed-launch filter, sorting by column and the copied lines.
#include <string>

#include "app/runlog/log_model.h"
#include "app/runlog/run_log.h"
#include "helpers/support.h"

namespace tav::runlog {
namespace {

// Gives a local time on one fixed day, so that the cells and lines that hold times can be compared
// as exact text.
QDateTime at(int hour, int minute) {
    return QDateTime(QDate(2026, 12, 20), QTime(hour, minute, 0, 0), Qt::LocalTime);
}

// Builds a launch as it stands after its end. A pid of 0 makes it a refused one: the launch result
// becomes -100002, and status, signal and runtime stay unset whatever was passed. For a death by
// signal, pass nullopt as status with the signal's number; a normal exit carries signal 0.
LaunchLine line(int seq, std::optional<int> exit_status, int signal, double runtime,
                const QString& file, int pid = 100) {
    LaunchLine l;
    l.seq = seq;
    // Lines under run 2 say data set 1 too, so the "[2]" that the run column shows must come from
    // the run's own line.
    l.data_set = 1;
    l.start = at(8, 0);
    l.pid = pid;
    l.launch = pid != 0 ? pid : -100002;
    if (pid != 0) {
        l.exit_status = exit_status;
        l.signal = signal;
        l.runtime = runtime;
    }
    l.file = file;
    l.command = "cmd " + file;
    return l;
}

// Old run: ok, exit 2. New run: signal 9, refused, ok.
std::string sample_log() {
    // The end lines agree with the rows. In the new run, 2 started, 1 was refused, 1 exited with 0
    // and the one ended by signal 9 counts as the other exit.
    std::string text = std::string(kHeaderLine) + "\n";
    text += format_run_line(1, "old", at(8, 0)) + "\n";
    text += format_launch(line(1, 0, 0, 0.5, "o1")) + "\n";
    text += format_launch(line(2, 2, 0, 3.25, "o2")) + "\n";
    text += "# end\tdone\t2\t0\t1\t1\t0\n";
    text += format_run_line(2, "new", at(9, 0)) + "\n";
    text += format_launch(line(1, std::nullopt, 9, 10.0, "n1")) + "\n";
    text += format_launch(line(2, std::nullopt, 0, 0, "n2", 0)) + "\n";
    text += format_launch(line(3, 0, 0, 0.125, "n3")) + "\n";
    text += "# end\tdone\t2\t1\t1\t1\t0\n";
    return text;
}

// Works through the general model interface, so the same helper reads the LogModel itself and the
// filter on top of it, in the order each one shows.
QStringList column(const QAbstractItemModel& model, int col) {
    QStringList values;
    for (int r = 0; r < model.rowCount(); ++r) values << model.index(r, col).data().toString();
    return values;
}

TEST(LogModel, NewestRunFirstWithItsCells) {
    LogModel model;
    model.set_runs(parse_runs(sample_log()));
    // Three launches of the new run and two of the old one make five rows. The runs themselves get
    // no row.
    ASSERT_EQ(model.rowCount(), 5);
    ASSERT_EQ(model.columnCount(), 6);
    EXPECT_EQ(column(model, LogModel::FileColumn), QStringList({"n1", "n2", "n3", "o1", "o2"}));
    EXPECT_EQ(column(model, LogModel::ResultColumn),
              QStringList({QString::fromUtf8("シグナルで終了"),
                           QString::fromUtf8("起動できませんでした"), QString::fromUtf8("正常終了"),
                           QString::fromUtf8("正常終了"), QString::fromUtf8("異常終了")}));
    // One column holds three kinds of value: the plain status, the signal's number with its word,
    // and the launch result of a program that did not start.
    EXPECT_EQ(column(model, LogModel::ExitColumn),
              QStringList({QString::fromUtf8("シグナル 9"), QString::fromUtf8("起動結果 -100002"),
                           "0", "0", "2"}));
    EXPECT_EQ(column(model, LogModel::RuntimeColumn),
              QStringList({QString::fromUtf8("10.000 秒"), "", QString::fromUtf8("0.125 秒"),
                           QString::fromUtf8("0.500 秒"), QString::fromUtf8("3.250 秒")}));
    // The cell joins the run's start, data set number and title with the launch's number within
    // that run.
    EXPECT_EQ(model.index(0, LogModel::RunColumn).data().toString(),
              QString::fromUtf8("2026-12-20 09:00:00  [2] new  #1"));
    EXPECT_EQ(model.index(0, LogModel::FileColumn).data(Qt::ToolTipRole).toString(), "cmd n1");
    EXPECT_EQ(model.headerData(LogModel::ExitColumn, Qt::Horizontal).toString(),
              QString::fromUtf8("終了コード"));
}

TEST(LogModel, FilterKeepsFailedLaunchesOnly) {
    LogModel model;
    model.set_runs(parse_runs(sample_log()));
    FailedLaunchFilter filter;
    filter.setSourceModel(&model);
    EXPECT_EQ(filter.rowCount(), 5);
    filter.set_failed_only(true);
    // A signal, a refusal and a status of 2 all count as failed, so n1, n2 and o2 stay, in the
    // model's order.
    EXPECT_EQ(column(filter, LogModel::FileColumn), QStringList({"n1", "n2", "o2"}));
    filter.set_failed_only(false);
    EXPECT_EQ(filter.rowCount(), 5);
}

TEST(LogModel, SortsByEachColumnByValue) {
    LogModel model;
    model.set_runs(parse_runs(sample_log()));
    FailedLaunchFilter filter;
    filter.setSourceModel(&model);
    struct Case {
        int column;
        Qt::SortOrder order;
        QStringList files;
    };
    // Ascending by run is the model's own order, newest run first, and descending is its exact
    // reverse. By exit code, the statuses 0, 0 and 2 come first, then the signal, then the refused
    // launch. By runtime, n2 has no value and comes last when descending, after 0.125.
    const Case cases[] = {
        {LogModel::RunColumn, Qt::AscendingOrder, {"n1", "n2", "n3", "o1", "o2"}},
        {LogModel::RunColumn, Qt::DescendingOrder, {"o2", "o1", "n3", "n2", "n1"}},
        // 10 s sorts after 3.25 s as a number (as text it would not).
        {LogModel::RuntimeColumn, Qt::DescendingOrder, {"n1", "o2", "o1", "n3", "n2"}},
        {LogModel::ExitColumn, Qt::AscendingOrder, {"n3", "o1", "o2", "n1", "n2"}},
        {LogModel::FileColumn, Qt::DescendingOrder, {"o2", "o1", "n3", "n2", "n1"}},
    };
    for (const Case& c : cases) {
        filter.sort(c.column, c.order);
        QStringList files = column(filter, LogModel::FileColumn);
        // n3 and o1 both exited with 0, so the first two places are compared as a set and only the
        // rest by position.
        if (c.column == LogModel::ExitColumn) {
            // Equal keys keep no fixed order between themselves.
            EXPECT_EQ(files.mid(2), c.files.mid(2)) << c.column;
            EXPECT_EQ(QSet<QString>(files.begin(), files.begin() + 2),
                      QSet<QString>(c.files.begin(), c.files.begin() + 2));
        } else {
            EXPECT_EQ(files, c.files) << c.column << " " << c.order;
        }
    }
}

TEST(LogModel, CopiesTheLogLinesOfTheRows) {
    LogModel model;
    model.set_runs(parse_runs(sample_log()));
    // The lines come in the order of the row numbers given, here o2 from row 4 before n1 from row
    // 0, without header or run lines.
    EXPECT_EQ(model.lines_text({4, 0}).toStdString(),
              format_launch(line(2, 2, 0, 3.25, "o2")) + "\n" +
                  format_launch(line(1, std::nullopt, 9, 10.0, "n1")) + "\n");
    // The model has rows 0 to 4, so 7 is out of range and gives no text.
    EXPECT_TRUE(model.lines_text({7}).isEmpty());
}

// A log that an older TAV wrote (ten fields, its own header) and the lines this one adds
// after it are read alike; a time limit shows in its own words and counts as failed.
TEST(LogModel, AnOlderLogAndTheNewLinesAfterItAreReadAlike) {
    tav_test::TempDir dir;
    // The older lines lack Result and Output, and their times have no offset. o2 has no runtime,
    // status or signal, so its end is unknown.
    std::string text =
        "Seq\tDataSet\tStart\tRuntime\tPID\tLaunch\tExit\tSignal\tFile\tCommand\n"
        "# run\t1\told\t2026-12-20T08:00:00.000\n"
        "1\t1\t2026-12-20T08:00:00.000\t0.500\t100\t100\t0\t0\to1\tcmd o1\n"
        "2\t1\t2026-12-20T08:00:01.000\t\t101\t101\t\t\to2\tcmd o2\n"
        "# end\tdone\t2\t0\t1\t0\t1\n";
    text += format_run_line(2, "new", at(9, 0)) + "\n";
    // It carries signal 15 and the time limit mark together, and the result cell must show the
    // time limit rather than the signal.
    LaunchLine timed = line(1, std::nullopt, 15, 1.0, "n1");
    timed.timed_out = true;
    timed.output = "TAV.OUT/20261220-090000-2/000001.out";
    text += format_launch(timed) + "\n";
    text += format_launch(line(2, 0, 0, 0.25, "n2")) + "\n";
    text += "# end\tfailed\t2\t0\t1\t1\t0\n";
    const std::string path = dir.file("TAV.LOG", text);

    LogModel model;
    model.load(path);
    ASSERT_EQ(model.runs().size(), 2u);
    EXPECT_EQ(column(model, LogModel::FileColumn), QStringList({"n1", "n2", "o1", "o2"}));
    EXPECT_EQ(column(model, LogModel::ResultColumn),
              QStringList({QString::fromUtf8("時間切れ"), QString::fromUtf8("正常終了"),
                           QString::fromUtf8("正常終了"),
                           QString::fromUtf8("終了を確認できませんでした")}));
    EXPECT_EQ(model.runs()[0].rows[0].launch.output, timed.output);
    EXPECT_TRUE(model.runs()[1].rows[0].launch.output.isEmpty());
    FailedLaunchFilter filter;
    filter.setSourceModel(&model);
    filter.set_failed_only(true);
    // o2 from the older log is left out as well: an end that nobody saw is not a failure.
    EXPECT_EQ(column(filter, LogModel::FileColumn), QStringList({"n1"}));
    // A launch ended by its time limit is counted with the other exits.
    EXPECT_EQ(counts_of(model.runs()[0]).exit_other, 1);

    // A Result word that this TAV does not know makes the line one that does not parse.
    tav_test::write_bytes(path,
                          std::string(kHeaderLine) + "\n" +
                              "1\t1\t2026-12-20T08:00:00.000\t0.5\t9\t9\t0\t0\tf\tc\tmaybe\t\n");
    // Loading replaces what was there: the four rows from before are gone although the new file
    // gives none.
    model.load(path);
    EXPECT_EQ(model.rowCount(), 0);
}

TEST(LogModel, LoadsTheFileAgain) {
    tav_test::TempDir dir;
    const std::string path = dir.file("TAV.LOG", sample_log());
    LogModel model;
    model.load(path);
    EXPECT_EQ(model.rowCount(), 5);
    // With the header alone the log has no runs, so the second load must empty the table.
    tav_test::write_bytes(path, std::string(kHeaderLine) + "\n");
    model.load(path);
    EXPECT_EQ(model.rowCount(), 0);
}

}  // namespace
}  // namespace tav::runlog
