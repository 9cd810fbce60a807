// The log window on its real widgets: the table from a real TAV.LOG, the filter, sorting by
// a click on a column's header, copying the selected lines, reloading and its help page.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDeadlineTimer>
#include <QDesktopServices>
#include <QFontInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QTextBrowser>
#include <QUrl>

#include "app/core/help.h"
#include "app/core/language.h"
#include "app/runlog/log_model.h"
#include "app/runlog/run_log.h"
#include "app/runlog/window/run_log_window.h"
#include "app/ui/qt_help.h"
#include "helpers/support.h"

namespace tav {
namespace {

using runlog::LaunchLine;
using runlog::LogModel;

// Only the hour varies, so runs begun with at(8), at(9) and at(10) have a fixed order in time. The
// times are local.
QDateTime at(int hour) {
    return QDateTime(QDate(2026, 12, 20), QTime(hour, 0, 0, 0), Qt::LocalTime);
}

// A finished launch whose pid and launch number both derive from seq: line(2, 4, 2.0, "o2") has
// pid 302. Its start stays at 8 o'clock whatever run it is put in, and its output field is left
// unset, which the output test relies on for its launch without output.
LaunchLine line(int seq, int exit_status, double runtime, const QString& file) {
    LaunchLine l;
    l.seq = seq;
    l.data_set = 1;
    l.start = at(8);
    l.pid = 300 + seq;
    l.launch = l.pid;
    l.exit_status = exit_status;
    l.signal = 0;
    l.runtime = runtime;
    l.file = file;
    l.command = file;
    return l;
}

class RunLogWindowTest : public ::testing::Test {
protected:
    // The log is written before the window is made, so the window's first read already finds both
    // runs. The values are picked so that file order, failure and runtime each give a different
    // list: n1 and o2 fail, and the runtimes rise in the order n2, o1, o2, n1. The ASSERT on
    // exposure keeps a test body from clicking on a window that was never shown.
    void SetUp() override {
        runlog::LogFile file(path);
        runlog::RunLogger old_run(file, 1, "old", at(8));
        old_run.begin();
        old_run.launch(line(1, 0, 0.5, "o1"));
        old_run.launch(line(2, 4, 2.0, "o2"));
        old_run.end(runlog::Outcome::Done, {});
        runlog::RunLogger new_run(file, 2, "new", at(9));
        new_run.begin();
        new_run.launch(line(1, 1, 9.0, "n1"));
        new_run.launch(line(2, 0, 0.1, "n2"));
        window = std::make_unique<RunLogWindow>(path, silent_help_viewer());
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    // Reads through the model the table shows, so the list reflects the current filter and sort
    // order. The model is asked again on every call, so no row is remembered across a reload.
    QStringList files() const {
        QStringList values;
        QAbstractItemModel* m = window->table()->model();
        for (int r = 0; r < m->rowCount(); ++r)
            values << m->index(r, LogModel::FileColumn).data().toString();
        return values;
    }
    template <class T>
    T* child(const char* name) const {
        // Finds a widget by object name and type together; renaming the object in the window
        // breaks the lookup. EXPECT is used since gtest's ASSERT macros need a function that
        // returns void.
        T* w = window->findChild<T*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }

    // The order of these members matters: path is initialised from dir, and since members are
    // destroyed in reverse, the window goes before the directory holding its log.
    tav_test::TempDir dir;
    std::string path = dir.path_of("TAV.LOG");
    std::unique_ptr<RunLogWindow> window;
};

TEST_F(RunLogWindowTest, ShowsTheLogNewestRunFirst) {
    EXPECT_EQ(window->objectName(), "runlog_window");
    EXPECT_EQ(window->windowTitle(), QString::fromUtf8("実行ログ"));
    // The run of 9 o'clock comes before that of 8 o'clock, but inside a run the launches keep the
    // order they were written in.
    EXPECT_EQ(files(), QStringList({"n1", "n2", "o1", "o2"}));
    EXPECT_EQ(window->table()->model()->columnCount(), 6);
    // The summary counts the two runs, not the four launches.
    EXPECT_TRUE(child<QLabel>("summary")->text().contains(QString::fromUtf8("実行 2 回")));
}

TEST_F(RunLogWindowTest, FilterBoxShowsFailedLaunchesOnly) {
    QCheckBox* box = child<QCheckBox>("failed_only");
    QTest::mouseClick(box, Qt::LeftButton);
    EXPECT_TRUE(box->isChecked());
    // A failed launch here is one with a non-zero exit status: n1 ended with 1 and o2 with 4. The
    // rows that remain keep their order.
    EXPECT_EQ(files(), QStringList({"n1", "o2"}));
    QTest::mouseClick(box, Qt::LeftButton);
    EXPECT_EQ(files().size(), 4);
}

TEST_F(RunLogWindowTest, HeaderClickSortsByThatColumn) {
    QHeaderView* header = window->table()->horizontalHeader();
    // The section's position is its left edge in the viewport; five pixels further right puts the
    // click inside the runtime column instead of on its border.
    const int x = header->sectionViewportPosition(LogModel::RuntimeColumn) + 5;
    // The click goes to the header's viewport, as that is the widget of a Qt scroll area that
    // receives the mouse.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
    const QStringList first = files();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
    const QStringList second = files();
    // One click ascending, the next descending (by seconds as numbers).
    EXPECT_EQ(first, QStringList({"n2", "o1", "o2", "n1"}));
    // Sorting crosses the runs: n1 (9.0) and n2 (0.1) belong to the same run and end up at
    // opposite ends.
    EXPECT_EQ(second, QStringList({"n1", "o2", "o1", "n2"}));
}

TEST_F(RunLogWindowTest, CopiesTheSelectedLinesAsTheLogHoldsThem) {
    QApplication::clipboard()->clear();
    QTableView* table = window->table();
    // The lower row is selected first on purpose: the copied text must follow the order of the
    // table, n1 before o2, and not the order of selection. The Rows flag widens the single cell to
    // its whole line.
    table->selectionModel()->select(table->model()->index(3, 0),
                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
    table->selectionModel()->select(table->model()->index(0, 0),
                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
    table->setFocus();
    QTest::keyClick(table, Qt::Key_C, Qt::ControlModifier);
    // The expected text comes from the log's own formatter, so a change of the line format needs
    // no change here. Each line ends with a line feed, the last one too.
    const std::string expected = runlog::format_launch(line(1, 1, 9.0, "n1")) + "\n" +
                                 runlog::format_launch(line(2, 4, 2.0, "o2")) + "\n";
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), expected);

    // Cleared again, or the text left by Ctrl+C would let the check of the button pass without a
    // copy.
    QApplication::clipboard()->clear();
    QTest::mouseClick(child<QPushButton>("copy"), Qt::LeftButton);
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), expected);
}

TEST_F(RunLogWindowTest, ResumeButtonAsksForTheSelectedRunsDataSet) {
    QPushButton* resume = child<QPushButton>("resume_failed");
    EXPECT_EQ(resume->text(), QString::fromUtf8("失敗分を再実行(&A)"));
    EXPECT_FALSE(resume->isEnabled()) << "nothing is selected";
    // The spy has to exist before the first click, as it records only signals sent after its
    // construction.
    QSignalSpy asked(window.get(), &RunLogWindow::resume_requested);
    QTableView* table = window->table();
    // Rows 0 and 1 are the new run of data set 2, rows 2 and 3 the old run of data set 1.
    for (const auto& [row, data_set] : {std::pair{1, 2}, std::pair{3, 1}}) {
        // ClearAndSelect leaves exactly one run selected, so the second round does not still hold
        // the row of the first.
        table->selectionModel()->select(
            table->model()->index(row, 0),
            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        EXPECT_TRUE(resume->isEnabled());
        QTest::mouseClick(resume, Qt::LeftButton);
        // The count is 1 in both rounds because takeFirst removes the record it reads. ASSERT
        // stops the test before takeFirst could be called on an empty list.
        ASSERT_EQ(asked.count(), 1);
        EXPECT_EQ(asked.takeFirst().at(0).toInt(), data_set);
    }
    table->clearSelection();
    EXPECT_FALSE(resume->isEnabled());
}

TEST_F(RunLogWindowTest, ReloadReadsLinesWrittenSince) {
    runlog::LogFile file(path);
    runlog::RunLogger late(file, 3, "late", at(10));
    late.begin();
    late.launch(line(1, 0, 0.1, "l1"));
    // No events are processed between the writes and this check, so the table still holds the four
    // lines read in SetUp; the click alone must bring the fifth.
    EXPECT_EQ(files().size(), 4);
    QTest::mouseClick(child<QPushButton>("reload"), Qt::LeftButton);
    EXPECT_EQ(files(), QStringList({"l1", "n1", "n2", "o1", "o2"}));
}

// Runs written while the window is open show by themselves; the selected lines stay selected.
TEST_F(RunLogWindowTest, FollowsTheLogAsRunsAreWrittenKeepingTheSelection) {
    QTableView* table = window->table();
    // The row is looked up before the new run arrives: o2 is at row 3 now and at row 4 once l1
    // stands at the top.
    const int o2 = files().indexOf("o2");
    // Sets the current index and the selection in one call; both are checked after the table has
    // changed.
    table->selectionModel()->setCurrentIndex(
        table->model()->index(o2, 0),
        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    runlog::LogFile file(path);
    runlog::RunLogger late(file, 3, "late", at(10));
    late.begin();
    late.launch(line(1, 0, 0.1, "l1"));
    QDeadlineTimer bound(20000);  // only a guard against a hang
    // The window can only notice the new lines while events are processed, so the loop runs them
    // in slices of up to 50 ms and leaves as soon as the fifth row is there.
    while (files().size() < 5 && !bound.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(files(), QStringList({"l1", "n1", "n2", "o1", "o2"}));
    const QModelIndexList selected = table->selectionModel()->selectedRows();
    ASSERT_EQ(selected.size(), 1);
    // The selection is checked by file name, since keeping the old row number would now mean o1.
    EXPECT_EQ(selected.front().siblingAtColumn(LogModel::FileColumn).data().toString(), "o2");
    EXPECT_EQ(table->currentIndex().row(), selected.front().row());
    EXPECT_TRUE(child<QLabel>("summary")->text().contains(QString::fromUtf8("実行 3 回")));
}

// The columns other than the file fit their texts, also with a font twice the size.
TEST_F(RunLogWindowTest, ColumnsFitTheirTextsAtTheDesktopsFontSizes) {
    QTableView* table = window->table();
    for (double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        // Starts from the application's font in each round, so the scales do not multiply.
        QFont font = QApplication::font();
        font.setPointSizeF(font.pointSizeF() * scale);
        window->setFont(font);
        // The size hint is asked after the font is set, raised to at least 720 x 420 and then
        // scaled: at 2.0 the window is at least 1440 x 840.
        window->resize(window->sizeHint().expandedTo(QSize(720, 420)) * scale);
        // Lets the font change and the resize take effect before the widths are measured.
        QCoreApplication::processEvents();
        for (int column = 0; column < table->model()->columnCount(); ++column) {
            if (column == LogModel::FileColumn) continue;
            for (int row = 0; row < table->model()->rowCount(); ++row) {
                const QString text = table->model()->index(row, column).data().toString();
                EXPECT_GE(table->columnWidth(column),
                          QFontMetrics(table->font()).horizontalAdvance(text))
                    << column << ": " << text.toStdString();
            }
            const QString header = table->model()->headerData(column, Qt::Horizontal).toString();
            EXPECT_GE(table->horizontalHeader()->sectionSize(column),
                      QFontMetrics(table->horizontalHeader()->font()).horizontalAdvance(header))
                << column;
        }
    }
}

// "1 run" and "2 runs" in English; Japanese counts need no plural.
TEST(RunLogWindowCounts, CountRunsInWordsForOneAndMany) {
    tav_test::TempDir dir;
    const std::string path = dir.path_of("TAV.LOG");
    runlog::LogFile file(path);
    {
        // The first run is written and its logger gone before any window reads the log; file stays
        // open to the test for the second run.
        runlog::RunLogger run(file, 1, "one", at(8));
        run.begin();
        run.launch(line(1, 0, 0.5, "a"));
        run.end(runlog::Outcome::Done, {});
    }
    Translations translations;
    struct Case {
        Language language;
        const char* expected;
    };
    const Case one_run[] = {{Language::English, "1 run, 1 shown."},
                            {Language::Japanese, "実行 1 回、表示 1 件"}};
    const Case two_runs[] = {{Language::English, "2 runs, 2 shown."},
                             {Language::Japanese, "実行 2 回、表示 2 件"}};
    // The arrays decay to pointers here, so comparing with two_runs tells the round, and the
    // length must be given as 2 in the inner loop. The second run is added only at the start of
    // the second round.
    for (const auto* cases : {one_run, two_runs}) {
        if (cases == two_runs) {
            runlog::RunLogger run(file, 1, "two", at(9));
            run.begin();
            run.launch(line(1, 0, 0.5, "b"));
            run.end(runlog::Outcome::Done, {});
        }
        for (int i = 0; i < 2; ++i) {
            SCOPED_TRACE(cases[i].expected);
            // The language is applied before the window is built, and each case builds its own
            // window, so no text of the previous language is left in it.
            ASSERT_TRUE(translations.apply(cases[i].language));
            RunLogWindow window(path, silent_help_viewer());
            EXPECT_TRUE(window.summary()->text().startsWith(QString::fromUtf8(cases[i].expected)))
                << window.summary()->text().toStdString();
        }
    }
}

TEST_F(RunLogWindowTest, HelpButtonOpensTheLogPage) {
    // The fixture's window has the silent viewer, so this test makes a second one with a real
    // viewer. The viewer is declared first and therefore outlives the window that uses it.
    QtHelpViewer viewer;
    RunLogWindow own(path, viewer);
    QTest::mouseClick(own.findChild<QPushButton*>("help"), Qt::LeftButton);
    ASSERT_NE(viewer.window(), nullptr);
    EXPECT_TRUE(viewer.window()->browser()->source().toString().endsWith("run_log.html"));
    EXPECT_TRUE(viewer.window()->browser()->toPlainText().contains("TAV.LOG"));
    viewer.quit();

    // Stays false when the index has no such keyword, so a missing entry fails like one that leads
    // to another page.
    bool indexed = false;
    for (const auto& [keyword, page] : help_keywords())
        if (keyword == QString::fromUtf8("実行ログ"))
            indexed = page.toString().endsWith("run_log.html");
    EXPECT_TRUE(indexed);
}

// Receives what QDesktopServices::openUrl hands to the desktop.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    // Called by its name through Qt's meta-object, so it must stay a slot named open that takes a
    // QUrl.
    void open(const QUrl& url) { urls << url; }
};

TEST(RunLogWindowOutput, SelectingALaunchShowsItsOutputAndOpensIt) {
    tav_test::TempDir dir;
    const std::string path = dir.path_of("TAV.LOG");
    dir.file("TAV.OUT/r1/000001.out", "first line\nsecond\n");
    // The file is 5000 bytes longer than the shown part. "start" lies in its first five bytes and
    // "END" in its last three, so the view must hold the one and not the other.
    std::string big(RunLogWindow::kShownOutputBytes + 5000, 'x');
    big.replace(0, 5, "start");
    big.replace(big.size() - 3, 3, "END");
    dir.file("TAV.OUT/r1/000002.out", big);
    {
        runlog::LogFile file(path);
        runlog::RunLogger run(file, 1, "r", at(8));
        run.begin();
        LaunchLine small = line(1, 0, 0.5, "a");
        small.output = "TAV.OUT/r1/000001.out";
        LaunchLine large = line(2, 3, 0.5, "b");
        large.output = "TAV.OUT/r1/000002.out";
        LaunchLine none = line(3, 0, 0.5, "c");
        LaunchLine outside = line(4, 0, 0.5, "d");
        outside.output = "TAV.OUT/../TAV.LOG";  // never read: not inside TAV.OUT
        for (const LaunchLine& l : {small, large, none, outside}) run.launch(l);
    }
    RunLogWindow window(path, silent_help_viewer());
    window.show();
    QPlainTextEdit* view = window.findChild<QPlainTextEdit*>("output_view");
    QPushButton* open = window.findChild<QPushButton*>("open_output");
    ASSERT_NE(view, nullptr);
    ASSERT_NE(open, nullptr);
    EXPECT_TRUE(view->isReadOnly());
    EXPECT_TRUE(view->font().fixedPitch());
    EXPECT_EQ(view->font().styleHint(), QFont::TypeWriter);
    EXPECT_FALSE(open->isEnabled());
    QAbstractItemModel* m = window.table()->model();
    // Rows are found by file name, so the test does not depend on the table's order. The result is
    // -1 when no row matches.
    auto row_of = [&](const QString& file) {
        for (int r = 0; r < m->rowCount(); ++r)
            if (m->index(r, LogModel::FileColumn).data().toString() == file) return r;
        return -1;
    };
    auto choose = [&](const QString& file) {
        window.table()->setCurrentIndex(m->index(row_of(file), 0));
    };
    // The mark of the launches that kept their output.
    EXPECT_EQ(m->index(row_of("a"), LogModel::OutputColumn).data().toString(),
              QString::fromUtf8("あり"));
    EXPECT_TRUE(m->index(row_of("c"), LogModel::OutputColumn).data().toString().isEmpty());

    choose("a");
    EXPECT_EQ(view->toPlainText(), "first line\nsecond\n");
    EXPECT_TRUE(open->isEnabled());
    choose("b");
    const QString shown = view->toPlainText();
    EXPECT_TRUE(shown.startsWith("start"));
    EXPECT_FALSE(shown.contains("END")) << "a large file is read in part";
    EXPECT_TRUE(shown.contains(QString::fromUtf8("先頭の 256 KB だけ")));
    choose("c");
    EXPECT_TRUE(view->toPlainText().isEmpty());
    EXPECT_FALSE(open->isEnabled());
    // This launch does name an output, but one that leaves TAV.OUT, and it must look just like c,
    // which has none.
    choose("d");
    EXPECT_TRUE(view->toPlainText().isEmpty());
    EXPECT_FALSE(open->isEnabled());

    // Takes over the file scheme, so the click below hands its URL to the catcher and starts no
    // desktop program.
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler("file", &catcher, "open");
    choose("a");
    QTest::mouseClick(open, Qt::LeftButton);
    // The handler is removed before the ASSERT, which may leave the test early; otherwise Qt would
    // keep a pointer to a destroyed catcher.
    QDesktopServices::unsetUrlHandler("file");
    ASSERT_EQ(catcher.urls.size(), 1);
    // The log holds a path relative to its own folder; the URL must carry the full one.
    EXPECT_EQ(catcher.urls[0].toLocalFile().toStdString(), dir.path_of("TAV.OUT/r1/000001.out"));
}

TEST(RunLogWindowEmpty, SaysThatNothingWasRecorded) {
    tav_test::TempDir dir;
    RunLogWindow window(dir.path_of("TAV.LOG"), silent_help_viewer());
    EXPECT_EQ(window.table()->model()->rowCount(), 0);
    QLabel* summary = window.findChild<QLabel*>("summary");
    ASSERT_NE(summary, nullptr);
    EXPECT_EQ(summary->text(), QString::fromUtf8("記録された実行はありません。"));
}

// A log that is a FIFO without a writer would block the window in its open for ever, and
// an older file linked to /dev/zero would be read without end: neither is read.
TEST(RunLogWindowEmpty, AFifoOrADeviceIsNotRead) {
    tav_test::TempDir dir;
    // A missing log gives the same empty table and summary, so the test means something only when
    // the FIFO was really made.
    ASSERT_EQ(mkfifo(dir.path_of("TAV.LOG").c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/zero", dir.path_of("TAV.LOG.1"));
    RunLogWindow window(dir.path_of("TAV.LOG"), silent_help_viewer());
    window.show();
    EXPECT_EQ(window.table()->model()->rowCount(), 0);
    QLabel* summary = window.findChild<QLabel*>("summary");
    ASSERT_NE(summary, nullptr);
    EXPECT_EQ(summary->text(), QString::fromUtf8("記録された実行はありません。"));
}

}  // namespace
}  // namespace tav

#include "window_test.moc"

int main(int argc, char** argv) {
    // The last argument 0 keeps a platform the caller has already set. It must come before
    // QApplication, which reads the variable when it is constructed.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::testing::InitGoogleTest(&argc, argv);
    // Widgets and the clipboard need the application object, so it is made before the tests and
    // outlives them all.
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
