// The real preview window, offscreen, on previews made by the real engine: the count at the
// top, one cell per argument, marked rows, read-only cells, copying and its help page.
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QtTest>

#include "app/core/help.h"
#include "app/core/messages.h"
#include "app/core/settings.h"
#include "app/preview/preview.h"
#include "app/preview/window/preview_model.h"
#include "app/preview/window/preview_window.h"
#include "app/ui/colours.h"
#include "app/ui/qt_help.h"
#include "helpers/support.h"
#include "platform/platform.h"

using namespace tav;

namespace {

// The settings of a fresh TAV.INI.
const AppSettings kSettings{};

QString q(const char* utf8) { return QString::fromUtf8(utf8); }

// Stands in for the help viewer and keeps the jumps asked for; the other calls do nothing. The
// views are stored as strings, so they can be read after the call has returned.
class RecordingHelp final : public HelpViewer {
public:
    std::vector<std::pair<std::string, std::string>> jumps;
    void jump(std::string_view file, std::string_view topic) override {
        jumps.emplace_back(file, topic);
    }
    void contents(std::string_view) override {}
    void context_number(std::string_view, int) override {}
    void keyword_search(std::string_view) override {}
    void help_on_help() override {}
    void quit() override {}
};

}  // namespace

// Qt Test runs the private slots one after another on a single object of this class, with init
// before and cleanup after each. What a slot must not inherit has to be made new in init.
class PreviewWindowTest : public QObject {
    Q_OBJECT

    ScriptedBoxes boxes;
    // A pointer, because the object outlives the single slot: init makes a new folder, and cleanup
    // removes it with its files.
    std::unique_ptr<tav_test::TempDir> dir;

    DataSetRecord record_for(const std::string& group) {
        DataSetRecord record{};
        record.number = 4;
        init_data_set(record);
        set_field_text(record.program, "/bin/true");
        set_field_text(record.target_group, platform::cp932(group));
        return record;
    }
    // Reads through the model, not the widget. By default this is the text as shown, with its
    // marks; kTextRole gives the real one.
    QString cell(const PreviewWindow& window, int row, int column, int role = Qt::DisplayRole) {
        return window.model()->index(row, column).data(role).toString();
    }

private slots:
    void init() {
        set_message_boxes(&boxes);
        dir = std::make_unique<tav_test::TempDir>();
    }
    void cleanup() {
        set_message_boxes(nullptr);
        dir.reset();
    }

    void showsTheCountAndOneCellPerArgument() {
        dir->file("in/a b.txt");
        dir->file("in/plain.txt");
        DataSetRecord record = record_for(dir->path() + "/in/*.txt");
        // Four arguments: -x, a text that starts with a blank, an empty one, and q"uote from the
        // doubled quotes.
        set_field_text(record.cmd_before, "-x \" lead\" \"\" \"q\"\"uote\"");
        PreviewWindow window(make_preview(kSettings, record), "4 test", silent_help_viewer());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QVERIFY(window.summary()->text().contains(q("ファイル数: 2 件")));
        QCOMPARE(window.findChild<QLabel*>("Program")->text(), q("実行ファイル: /bin/true"));
        QCOMPARE(window.model()->rowCount(), 2);
        // The four arguments of cmd_before and the file make five argument columns behind the
        // fixed ones.
        QCOMPARE(window.model()->columnCount(), PreviewModel::kFirstArgumentColumn + 5);
        const int args = PreviewModel::kFirstArgumentColumn;
        // The two rows differ just in their file, so these checks hold in whichever order the
        // folder lists them.
        for (int row = 0; row < 2; ++row) {
            QCOMPARE(cell(window, row, PreviewModel::kNumberColumn), QString::number(row + 1));
            QCOMPARE(cell(window, row, args), QString("-x"));
            // A blank at the start shows as a mark; the cell's real text keeps the blank.
            QCOMPARE(cell(window, row, args + 1), q("␣lead"));
            QCOMPARE(cell(window, row, args + 1, PreviewModel::kTextRole), QString(" lead"));
            QCOMPARE(cell(window, row, args + 2), q("（空）"));
            QCOMPARE(cell(window, row, args + 2, PreviewModel::kTextRole), QString());
            QCOMPARE(cell(window, row, args + 3), QString("q\"uote"));
            QCOMPARE(cell(window, row, args + 4), cell(window, row, PreviewModel::kFileColumn));
        }
        QStringList files = {cell(window, 0, PreviewModel::kFileColumn),
                             cell(window, 1, PreviewModel::kFileColumn)};
        // A folder lists its files in an order of its own, so the names are sorted before they are
        // compared.
        files.sort();
        QCOMPARE(files, QStringList({QString::fromStdString(dir->path() + "/in/a b.txt"),
                                     QString::fromStdString(dir->path() + "/in/plain.txt")}));
        // A blank inside a file name stays a blank: it is one argument, one cell.
        QVERIFY(!cell(window, 0, args + 4).contains(QChar(0x2423)));
        // Headings count the arguments from 1, although the column offset starts at 0.
        QCOMPARE(window.model()->headerData(args, Qt::Horizontal).toString(), q("引数 1"));
    }

    void marksEntriesThatFindNothingAndFailingFiles() {
        dir->file("in/1.txt");
        // Short enough for the group field, long enough for a full path over 259 bytes.
        const std::string deep(170, 'd');
        // Below the test folder this path takes 1 + 170 + 1 + 84 = 256 bytes, so a folder path of
        // more than three bytes brings it over the limit.
        dir->file(deep + "/" + std::string(80, 'n') + ".txt");
        const std::string none = dir->path() + "/in/*.none";
        PreviewWindow window(
            make_preview(kSettings, record_for(none + ";" + dir->path() + "/in/*.txt;" +
                                               dir->path() + "/" + deep + "/*.txt")),
            "4", silent_help_viewer());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.model()->rowCount(), 3);
        // A marked row has no arguments, so its reason is shown in the first argument column.
        const int note = PreviewModel::kFirstArgumentColumn;

        QCOMPARE(cell(window, 0, PreviewModel::kNumberColumn), QString());
        QCOMPARE(cell(window, 0, PreviewModel::kFileColumn), QString::fromStdString(none));
        QCOMPARE(cell(window, 0, note), q("該当するファイルがありません"));
        QCOMPARE(cell(window, 2, note), failure_reason(VEDA1_FAILURE_NAME_TOO_LONG));
        const QVariant plain = window.model()->index(1, note).data(Qt::BackgroundRole);
        const QVariant empty = window.model()->index(0, note).data(Qt::BackgroundRole);
        const QVariant failed = window.model()->index(2, note).data(Qt::BackgroundRole);
        // An ordinary row gives no background of its own and keeps that of the table. The two
        // kinds of marked rows need one each, and not the same, so that they can be told apart.
        QVERIFY(!plain.isValid());
        QVERIFY(empty.isValid() && failed.isValid());
        QVERIFY(empty.value<QBrush>().color() != failed.value<QBrush>().color());
        // The marked rows number no file: the failing one is the second file.
        QCOMPARE(cell(window, 2, PreviewModel::kNumberColumn), QString("2"));

        const QString summary = window.summary()->text();
        QVERIFY(summary.contains(q("何も見つからないエントリ: 1 件")));
        QVERIFY(summary.contains(q("コマンドラインを作れないファイル: 1 件")));
    }

    // Two of the three files cannot be handed on by name. They still get a row with the reason,
    // and the summary counts them on their own.
    void listsTheNamesLeftOutInGreyWithTheReason() {
        dir->file("in/ok.txt");
        dir->file("in/caf\xc3\xa9.txt");  // no code page 932 form
        dir->file("in/a\\b.txt");         // a backslash, read as a separator
        PreviewWindow window(make_preview(kSettings, record_for(dir->path() + "/in/*.txt")), "4",
                             silent_help_viewer());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.model()->rowCount(), 3);
        const int note = PreviewModel::kFirstArgumentColumn;
        QStringList left_out;
        int numbered = 0;
        // The folder may list the three files in any order, so a row is recognised by its note and
        // not by its position.
        for (int row = 0; row < 3; ++row) {
            const QVariant grey = window.model()->index(row, note).data(Qt::ForegroundRole);
            if (cell(window, row, note).startsWith(q("対象外"))) {
                left_out << cell(window, row, PreviewModel::kFileColumn);
                QVERIFY(grey.isValid());
                QVERIFY(cell(window, row, PreviewModel::kNumberColumn).isEmpty());
            } else {
                ++numbered;
                // A name left out takes no number, so the one usable file is number 1 even when it
                // stands in the last row.
                QCOMPARE(cell(window, row, PreviewModel::kNumberColumn), QString("1"));
            }
        }
        QCOMPARE(numbered, 1);
        left_out.sort();
        QCOMPARE(left_out,
                 QStringList({QString::fromStdString(dir->path() + "/in/a\\b.txt"),
                              QString::fromStdString(dir->path() + "/in/caf\xc3\xa9.txt")}));
        QVERIFY(window.summary()->text().contains(q("対象外のファイル: 2 件")));
    }

    // The marks come from the scheme in use: in a light and a dark one, the text of a marked
    // row, an empty argument and the warning above the table keep 4.5:1 on their background.
    void marksKeepTheirTextReadableInLightAndDarkSchemes() {
        dir->file("in/1.txt");
        const std::string deep(170, 'd');
        dir->file(deep + "/" + std::string(80, 'n') + ".txt");
        DataSetRecord record = record_for(dir->path() + "/in/*.none;" + dir->path() + "/in/*.txt;" +
                                          dir->path() + "/" + deep + "/*.txt");
        set_field_text(record.cmd_before, "\"\"");  // one empty argument before the file
        // The palette belongs to the application, not to the window, so the later slots would see
        // the last scheme if it were not put back at the end.
        const QPalette before = QApplication::palette();
        QPalette light;
        // The first element spells out std::pair so that the type of the list can be deduced; the
        // others are converted to it.
        for (auto [role, colour] : {std::pair{QPalette::Window, 0xEFEFEF},
                                    {QPalette::WindowText, 0x000000},
                                    {QPalette::Base, 0xFFFFFF},
                                    {QPalette::Text, 0x000000}})
            light.setColor(role, QColor::fromRgb(colour));
        QPalette dark;
        for (auto [role, colour] : {std::pair{QPalette::Window, 0x2D2D2D},
                                    {QPalette::WindowText, 0xE6E6E6},
                                    {QPalette::Base, 0x1E1E1E},
                                    {QPalette::Text, 0xE6E6E6}})
            dark.setColor(role, QColor::fromRgb(colour));
        for (const QPalette& scheme : {light, dark}) {
            QApplication::setPalette(scheme);
            // Built after the palette is set, and anew for each scheme, so its marks are chosen
            // from the colours being tested.
            PreviewWindow window(make_preview(kSettings, record), "4", silent_help_viewer());
            const QColor text = scheme.color(QPalette::Text);
            const QColor base = scheme.color(QPalette::Base);
            const int note = PreviewModel::kFirstArgumentColumn;
            // Row 0 is the entry that finds nothing and row 2 the file with the long path. Row 1
            // between them is an ordinary file and is checked for its empty argument below.
            for (int row : {0, 2}) {
                const QColor mark = window.model()
                                        ->index(row, note)
                                        .data(Qt::BackgroundRole)
                                        .value<QBrush>()
                                        .color();
                // Has to be checked as well as the contrast: on the plain base colour the text
                // would be readable, yet the row would not stand out.
                QVERIFY2(mark != base, "the row is not marked");
                QVERIFY2(
                    contrast_ratio(text, mark) >= 4.5,
                    qPrintable(QString("row %1: %2 on %3").arg(row).arg(text.name(), mark.name())));
            }
            // The first argument of row 1 is the empty one from cmd_before. Its placeholder must
            // differ from real text and still be readable on the unmarked base.
            const QColor faint =
                window.model()->index(1, note).data(Qt::ForegroundRole).value<QBrush>().color();
            QCOMPARE(cell(window, 1, note), q("（空）"));
            QVERIFY(faint != text);
            QVERIFY2(contrast_ratio(faint, base) >= 4.5, qPrintable(faint.name()));
            const QPalette summary = window.summary()->palette();
            QVERIFY(contrast_ratio(summary.color(QPalette::WindowText),
                                   summary.color(QPalette::Window)) >= 4.5);
            // The summary has problems to report here, so its text must not have the ordinary
            // colour of the scheme.
            QVERIFY(summary.color(QPalette::WindowText) != scheme.color(QPalette::WindowText));
        }
        QApplication::setPalette(before);
    }

    // With default options the preview keeps 1000 rows but counts on, so 1005 files give both
    // numbers in the summary. The window is not shown because the model and the summary are ready
    // once it is built.
    void showsTheFirstThousandOfMoreFiles() {
        for (int i = 0; i < 1005; ++i) dir->file("many/" + std::to_string(i) + ".txt");
        PreviewWindow window(make_preview(kSettings, record_for(dir->path() + "/many/*.txt")), "4",
                             silent_help_viewer());
        QCOMPARE(window.model()->rowCount(), 1000);
        QVERIFY(window.summary()->text().contains(q("ファイル数: 1005 件")));
        QVERIFY(window.summary()->text().contains(q("先頭の 1000 件")));
    }

    // Tries the ways into a cell one by one: the table's edit triggers, the flags of the cell, F2
    // and typing as a user would, and a direct call of setData.
    void isReadOnly() {
        dir->file("in/1.txt");
        PreviewWindow window(make_preview(kSettings, record_for(dir->path() + "/in/*.txt")), "4",
                             silent_help_viewer());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.table()->editTriggers(), QAbstractItemView::NoEditTriggers);
        const QModelIndex index = window.model()->index(0, PreviewModel::kFileColumn);
        QVERIFY(!(window.model()->flags(index) & Qt::ItemIsEditable));
        window.table()->setCurrentIndex(index);
        QTest::keyClick(window.table(), Qt::Key_F2);
        QTest::keyClicks(window.table(), "zzz");
        QVERIFY(window.table()->indexWidget(index) == nullptr);
        QCOMPARE(window.model()->setData(index, "changed"), false);
        QVERIFY(!cell(window, 0, PreviewModel::kFileColumn).contains("zzz"));
    }

    void copiesTheSelectedRowsWithTheirRealTexts() {
        dir->file("in/a b.txt");
        DataSetRecord record = record_for(dir->path() + "/in/*.txt");
        // One argument that starts with a blank. The table shows it with a mark, the copy has to
        // carry the blank itself.
        set_field_text(record.cmd_before, "\" x\"");
        PreviewWindow window(make_preview(kSettings, record), "4", silent_help_viewer());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.table()->selectRow(0);
        QApplication::clipboard()->clear();
        window.table()->setFocus();
        QTest::keySequence(window.table(), QKeySequence::Copy);
        const QString file = QString::fromStdString(dir->path() + "/in/a b.txt");
        // The columns are joined with tabs in their order: number, file, then the arguments, here
        // the text with its blank and the file again. A line end closes the row.
        QCOMPARE(QApplication::clipboard()->text(), "1\t" + file + "\t x\t" + file + "\n");

        // Cleared again, or the button would pass on the text the key left behind.
        QApplication::clipboard()->clear();
        window.findChild<QPushButton*>("Copy")->click();
        QCOMPARE(QApplication::clipboard()->text(), "1\t" + file + "\t x\t" + file + "\n");
    }

    void helpOpensThePreviewPage() {
        RecordingHelp help;
        // An empty preview is enough here, since the button does not depend on any row.
        PreviewWindow window(Preview{}, "4", help);
        window.findChild<QPushButton*>("Help")->click();
        QCOMPARE(help.jumps.size(), std::size_t(1));
        QCOMPARE(help.jumps[0].first, std::string("TAV.HLP"));
        // Checked by the page the jump leads to, so the test does not fix the name of the topic.
        QCOMPARE(help_page(help.jumps[0].first, help.jumps[0].second),
                 QUrl("qrc:/tav/help/preview.html"));
        QCOMPARE(help_page("TAV.HLP", "CHOOSE_FILES"), QUrl("qrc:/tav/help/choose_files.html"));
    }

    void closesWithItsButton() {
        PreviewWindow window(Preview{}, "4", silent_help_viewer());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The window lives on the stack of this slot, so closing may hide it but must not delete
        // it; it is still asked for its title below.
        window.findChild<QPushButton*>("Close")->click();
        QVERIFY(!window.isVisible());
        QVERIFY(window.windowTitle().contains(q("プレビュー")));
    }
};

// Supplies main with the application object the widgets need. The moc file after it is included
// because the class with Q_OBJECT is declared in a source file, not in a header.
QTEST_MAIN(PreviewWindowTest)
#include "preview_window_test.moc"
