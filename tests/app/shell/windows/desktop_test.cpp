// The windows as a desktop sees them: dialog flags and their close keys, "終了" with other
// windows open, the keys that turn pages and open help, access keys in both languages and the
// names of the accessibility tree.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStyle>
#include <QTabBar>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/core/context.h"
#include "app/core/help.h"
#include "app/core/language.h"
#include "app/core/paths.h"
#include "app/core/settings.h"
#include "app/datasets/data_set_list.h"
#include "app/editor/window/data_set_editor.h"
#include "app/preview/window/preview_window.h"
#include "app/run/run.h"
#include "app/runlog/window/run_log_window.h"
#include "app/shell/command_line_actions.h"
#include "app/shell/windows/main_window.h"
#include "app/shell/windows/options_dialog.h"
#include "app/shell/windows/version_box.h"
#include "app/store/dataset.h"
#include "app/ui/qt_help.h"
#include "support.h"

namespace {

using namespace windows_test;

// Stands in for the help viewer and turns each request into a short text, so a test can compare
// the whole sequence of requests with one vector. The help file is left out of jumps, and quit
// leaves no entry.
class RecordingHelp final : public tav::HelpViewer {
public:
    std::vector<std::string> calls;
    void jump(std::string_view, std::string_view topic) override {
        calls.push_back("jump " + std::string(topic));
    }
    void contents(std::string_view file) override {
        calls.push_back("contents " + std::string(file));
    }
    void context_number(std::string_view, int number) override {
        calls.push_back("context " + std::to_string(number));
    }
    void keyword_search(std::string_view) override { calls.push_back("keyword"); }
    void help_on_help() override { calls.push_back("help on help"); }
    void quit() override {}
};

// A program folder with a TAV.DAT of two data sets, the boxes and the help recorded.
class DesktopTest : public ::testing::Test {
protected:
    void SetUp() override {
        // This comes first because the path of TAV.DAT used below is taken from the paths it sets.
        tav::set_program_dir(context.paths, dir.path() + "/");
        context.settings = tav::AppSettings{};
        context.settings.data_set_count = 2;
        std::ofstream out(context.paths.dat_path, std::ios::binary | std::ios::trunc);
        // The records are written back to back as raw bytes, so data set 2 starts at offset sizeof
        // r. Their number has to agree with data_set_count above.
        for (int n = 1; n <= 2; ++n) {
            tav::DataSetRecord r{};
            r.number = static_cast<int16_t>(n);
            tav::init_data_set(r);
            out.write(reinterpret_cast<const char*>(&r), sizeof r);
        }
        context.boxes = &boxes;
        context.help = &help;
    }
    // The recorder is declared after the context and is therefore destroyed before it, so the
    // context is pointed at another viewer first.
    void TearDown() override { context.help = &tav::silent_help_viewer(); }
    tav_test::TempDir dir;
    tav::AppContext context;
    ActingBoxes boxes;
    RecordingHelp help;
};

void expect_dialog_flags(QWidget& window) {
    const Qt::WindowFlags flags = window.windowFlags();
    // The window type is a combination of bits, and other types such as Qt::Tool contain those of
    // Qt::Dialog. Masking and comparing for equality rejects them, where testing the bits alone
    // would not.
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Dialog) << window.objectName().toStdString();
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint) << window.objectName().toStdString();
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint) << window.objectName().toStdString();
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint) << window.objectName().toStdString();
}

// Every dialog is a dialog for the window manager, and Escape or its close button ends it with
// the result its Cancel (the version box: its OK) gives, without a question.
TEST_F(DesktopTest, DialogsCloseOnEscapeAndTheirCloseButtonAsTheirCancel) {
    // A case holds a factory rather than a dialog, so each way of closing starts with a fresh one.
    struct Case {
        const char* what;
        std::function<std::unique_ptr<QDialog>()> make;
        int result;
    };
    const Case cases[] = {
        {"options", [this] { return std::make_unique<tav::OptionsDialog>(context); },
         tav::OptionsDialog::kCancel},
        {"version box", [] { return std::make_unique<tav::VersionBox>(); }, QDialog::Accepted},
        {"editor",
         [this] {
             auto editor = std::make_unique<tav::DataSetEditor>(context);
             editor->prepare_data_set_mode();
             return editor;
         },
         QDialog::Rejected},
        {"preview", [] { return std::make_unique<tav::PreviewWindow>(tav::Preview{}, "1"); },
         QDialog::Rejected},
    };
    for (const Case& c : cases) {
        for (bool by_escape : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (by_escape ? ", Escape" : ", close button"));
            std::unique_ptr<QDialog> dialog = c.make();
            expect_dialog_flags(*dialog);
            // QDialog::Rejected is 0, so the start value is -1: a dialog that hides without
            // emitting finished cannot pass as a rejected one.
            int result = -1;
            QObject::connect(dialog.get(), &QDialog::finished, [&result](int r) { result = r; });
            dialog->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
            if (by_escape) {
                // The key goes to the widget with the focus, as real typing does, so a field that
                // swallows Escape would be caught. The dialog itself is the fallback when nothing
                // has the focus.
                QTest::keyClick(
                    QApplication::focusWidget() ? QApplication::focusWidget() : dialog.get(),
                    Qt::Key_Escape);
            } else {
                dialog->close();  // what the window manager's close button asks for
            }
            EXPECT_FALSE(dialog->isVisible());
            EXPECT_EQ(result, c.result);
        }
    }
    // The message is only evaluated when the check fails, so front() is never called on an empty
    // list.
    EXPECT_TRUE(boxes.boxes.empty()) << boxes.boxes.front().text;
}

// Escape in the editor leaves the data set as it was: no change to ask about afterwards.
TEST_F(DesktopTest, EscapeNeverChangesTheEditorsDataSet) {
    tav::DataSetEditor editor(context);
    editor.prepare_data_set_mode();
    editor.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
    auto* title = editor.findChild<QLineEdit*>("title1");
    ASSERT_NE(title, nullptr);
    const QString before = title->text();
    // An empty title would make the comparison after reopening meaningless, since a cleared field
    // would look unchanged.
    EXPECT_FALSE(before.isEmpty());
    QTest::keyClick(title, Qt::Key_Escape);
    EXPECT_FALSE(editor.isVisible());
    // The same editor object is prepared and shown again, so the title pointer stays valid and the
    // field shows what a user would find on the next opening.
    editor.prepare_data_set_mode();
    editor.show();
    EXPECT_EQ(title->text(), before);
    editor.close();
    EXPECT_FALSE(editor.isVisible());
    EXPECT_TRUE(boxes.boxes.empty()) << boxes.boxes.front().text;
}

// "終了" (from the menu or Ctrl+Q) ends the program with every window of it.
TEST_F(DesktopTest, ExitClosesTheLogAndHelpWindowsToo) {
    // The real viewer is used here because the test needs an actual help window on the screen; the
    // recorder opens none.
    tav::QtHelpViewer viewer;
    for (bool by_key : {false, true}) {
        SCOPED_TRACE(by_key ? "Ctrl+Q" : "menu");
        context.help = &viewer;
        tav::RunController run{context};
        tav::MainWindow window(context, run);
        window.show();
        window.show_run_log();
        viewer.jump("TAV.HLP", "MAIN");
        ASSERT_NE(window.run_log_window(), nullptr);
        EXPECT_TRUE(window.run_log_window()->isVisible());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        if (by_key) {
            window.activateWindow();
            // Qt delivers a shortcut only in the active window, and the log and help windows
            // opened above may have taken the activation.
            ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
            QTest::keyClick(&window, Qt::Key_Q, Qt::ControlModifier);
        } else {
            window.item("mm_file_end")->trigger();
        }
        EXPECT_FALSE(window.isVisible());
        // The test holds no pointer to the help window, so it goes through all top-level widgets
        // of the application, which also catches any other window left open.
        for (QWidget* top : QApplication::topLevelWidgets())
            EXPECT_FALSE(top->isVisible()) << top->objectName().toStdString() << " still open";
        // The viewer is local to this test and is gone before TearDown runs, so the context must
        // not keep pointing at it.
        context.help = &help;
    }
}

// Ctrl+Tab, Ctrl+Shift+Tab, Ctrl+PgDown and Ctrl+PgUp turn the pages of the editor and the
// options, wrapping at either end; F1 opens the window's own help.
TEST_F(DesktopTest, PageKeysTurnTheTabsAndF1OpensTheWindowsHelp) {
    struct Case {
        const char* what;
        std::function<std::unique_ptr<QDialog>()> make;
        const char* help_call;
    };
    const Case cases[] = {
        {"editor",
         [this] {
             auto editor = std::make_unique<tav::DataSetEditor>(context);
             editor->prepare_data_set_mode();
             return editor;
         },
         "jump MENU_DATA_SETNORMAL"},
        {"options", [this] { return std::make_unique<tav::OptionsDialog>(context); },
         "jump MENU_SETUP_OPTION"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<QDialog> dialog = c.make();
        dialog->show();
        dialog->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
        // The tab bar and the page stack are separate widgets, so their indexes are compared
        // separately below: a key that moved only the tab would leave the wrong page showing.
        auto* tabs = dialog->findChild<QTabBar*>("TabSet1");
        auto* pages = dialog->findChild<QStackedWidget*>("Notebook1");
        ASSERT_NE(tabs, nullptr);
        ASSERT_NE(pages, nullptr);
        tabs->setCurrentIndex(0);
        const int last = tabs->count() - 1;
        struct Key {
            Qt::Key key;
            Qt::KeyboardModifiers modifiers;
            int expected;
        };
        // Each key starts from the page the previous one left, so the order matters: 0, 1, 2, 1,
        // 0, then back over the start to the last page and forward over the end to 0. The walk
        // needs at least three pages. Shift+Tab reaches Qt as its own key, Key_Backtab.
        for (const Key& k : {Key{Qt::Key_Tab, Qt::ControlModifier, 1},
                             Key{Qt::Key_PageDown, Qt::ControlModifier, 2},
                             Key{Qt::Key_PageUp, Qt::ControlModifier, 1},
                             Key{Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, 0},
                             Key{Qt::Key_PageUp, Qt::ControlModifier, last},
                             Key{Qt::Key_Tab, Qt::ControlModifier, 0}}) {
            // The focus is looked up again for each key, because turning a page can hide the
            // widget that had it.
            QWidget* target =
                QApplication::focusWidget() ? QApplication::focusWidget() : dialog.get();
            QTest::keyClick(target, k.key, k.modifiers);
            EXPECT_EQ(tabs->currentIndex(), k.expected)
                << QKeySequence(k.key).toString().toStdString();
            EXPECT_EQ(pages->currentIndex(), k.expected);
        }
        help.calls.clear();
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : dialog.get(),
                        Qt::Key_F1);
        // Comparing the whole list also proves that F1 makes one request and no second one.
        EXPECT_EQ(help.calls, std::vector<std::string>{c.help_call});
        dialog->reject();
    }
}

// ------------------------------------------------------------------ access keys

// The access key of a caption ("E&xit" gives 'X'), 0 for none.
QChar access_key(const QString& caption) {
    // The loop stops one short of the end, so a trailing '&' and an empty caption both give no
    // key.
    for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != '&') continue;
        // A doubled '&' is a literal ampersand and both characters are stepped over: "A && &B"
        // gives 'B', not '&'.
        if (caption[i + 1] == '&') {
            ++i;
            continue;
        }
        // Upper case makes "&x" and "&X" count as the same key, as they are on the keyboard.
        return caption[i + 1].toUpper();
    }
    return QChar();
}

// Every push button of window that is visible now has an access key, and no two visible
// controls share one.
void expect_unique_access_keys(QWidget& window, const std::string& where) {
    // One map serves buttons, labels and group boxes together, so a label that shares its key with
    // a button is found as well.
    std::map<QChar, QString> taken;
    auto take = [&](const QString& caption, bool required) {
        // A missing key is an error only for push buttons. Other captions may go without one and
        // then take no part in the comparison.
        const QChar key = access_key(caption);
        if (key.isNull()) {
            EXPECT_FALSE(required)
                << where << ": \"" << caption.toStdString() << "\" has no access key";
            return;
        }
        // emplace leaves an existing entry alone, so on a clash the iterator points at the caption
        // that took the key first and the message can name both.
        auto [it, fresh] = taken.emplace(key, caption);
        EXPECT_TRUE(fresh) << where << ": \"" << caption.toStdString() << "\" and \""
                           << it->second.toStdString() << "\" share " << QString(key).toStdString();
    };
    // isVisibleTo asks whether the button would show if the window did. That leaves out controls
    // on hidden pages but also works for windows that this test never shows.
    for (QAbstractButton* b : window.findChildren<QAbstractButton*>())
        if (b->isVisibleTo(&window)) take(b->text(), qobject_cast<QPushButton*>(b) != nullptr);
    // The '&' in a label acts as an access key only when the label has a buddy to pass the focus
    // to.
    for (QLabel* l : window.findChildren<QLabel*>())
        if (l->isVisibleTo(&window) && l->buddy() != nullptr) take(l->text(), false);
    for (QGroupBox* g : window.findChildren<QGroupBox*>())
        if (g->isVisibleTo(&window)) take(g->title(), false);
}

// Keys have to be unique within one list of actions only. Each call starts with an empty map, so
// two menus may use the same letter.
void expect_menu_access_keys(const QList<QAction*>& actions, const std::string& where) {
    std::map<QChar, QString> taken;
    for (QAction* a : actions) {
        if (a->isSeparator()) continue;
        const QChar key = access_key(a->text());
        EXPECT_FALSE(key.isNull())
            << where << ": \"" << a->text().toStdString() << "\" has no access key";
        // An item without a key is already reported. Entering its null key in the map would report
        // the next such item as a clash too.
        if (key.isNull()) continue;
        auto [it, fresh] = taken.emplace(key, a->text());
        EXPECT_TRUE(fresh) << where << ": \"" << a->text().toStdString() << "\" and \""
                           << it->second.toStdString() << "\" share one";
    }
}

class AccessKeysTest : public DesktopTest, public ::testing::WithParamInterface<tav::Language> {
protected:
    // Owned by the fixture, so the translation object outlives every window built in the test
    // body.
    tav::Translations translations;
};

TEST_P(AccessKeysTest, EveryMenuItemAndButtonHasOneUniqueInItsWindow) {
    // The language is applied before any window is built, so the captions are created in it. If
    // that fails the test stops, since it would otherwise check captions of another language.
    ASSERT_TRUE(translations.apply(GetParam()));
    {
        tav::RunController run{context};
        tav::MainWindow window(context, run);
        QList<QAction*> bar;
        for (QMenuBar* b : window.findChildren<QMenuBar*>()) bar += b->actions();
        expect_menu_access_keys(bar, "menu bar");
        // findChildren searches the whole tree, so submenus are checked as well, each as a list of
        // its own.
        for (QMenu* menu : window.findChildren<QMenu*>())
            expect_menu_access_keys(menu->actions(), menu->objectName().toStdString());
    }
    {
        // Each page in each mode: the buttons of the other pages are hidden with them.
        tav::DataSetEditor editor(context);
        auto* tabs = editor.findChild<QTabBar*>("TabSet1");
        ASSERT_NE(tabs, nullptr);
        // Both modes use the same editor, which is hidden between them and prepared again before
        // it is shown. The title of each check names mode and page, since a clash may exist in
        // just one combination.
        for (bool run_mode : {false, true}) {
            run_mode ? editor.prepare_run_mode() : editor.prepare_data_set_mode();
            editor.show();
            for (int page = 0; page < tabs->count(); ++page) {
                tabs->setCurrentIndex(page);
                expect_unique_access_keys(editor, std::string("editor ") +
                                                      (run_mode ? "run" : "data set") +
                                                      " mode, page " + std::to_string(page));
            }
            editor.hide();
        }
    }
    {
        tav::OptionsDialog options(context);
        // The pages are turned on a shown dialog, so each check sees the controls of the current
        // page and not those of the others.
        options.show();
        for (int page = 0; page < options.tab_set()->count(); ++page) {
            options.tab_set()->setCurrentIndex(page);
            expect_unique_access_keys(options, "options page " + std::to_string(page));
        }
    }
    // The windows from here on have no pages to turn and are checked without being shown.
    tav::VersionBox version;
    expect_unique_access_keys(version, "version box");
    tav::RunLogWindow log(dir.path() + "/TAV.LOG");
    expect_unique_access_keys(log, "log window");
    tav::PreviewWindow preview(tav::Preview{}, "1");
    expect_unique_access_keys(preview, "preview");
    tav::HelpWindow help_window;
    expect_unique_access_keys(help_window, "help window");
}

INSTANTIATE_TEST_SUITE_P(BothLanguages, AccessKeysTest,
                         ::testing::Values(tav::Language::Japanese, tav::Language::English));

// ------------------------------------------------------------------ accessibility

// Every interface below root, depth first.
void walk(QAccessibleInterface* root, const std::function<void(QAccessibleInterface*)>& visit) {
    // Both the first query and child() can return null for an object without an accessible
    // interface, so the recursion ends here rather than in each caller.
    if (root == nullptr) return;
    visit(root);
    for (int i = 0; i < root->childCount(); ++i) walk(root->child(i), visit);
}

TEST_F(DesktopTest, EveryControlHasANameAndTheHelpMenuIsInTheTree) {
    tav::RunController run{context};
    tav::MainWindow window(context, run);
    window.show();
    std::vector<QObject*> menu_items;
    // The objects behind the menu items are collected first and compared by pointer afterwards, so
    // the check does not depend on the language of the captions.
    walk(QAccessible::queryAccessibleInterface(&window), [&](QAccessibleInterface* node) {
        if (node->role() == QAccessible::MenuItem) menu_items.push_back(node->object());
    });
    for (const char* menu : {"mm_file", "mm_run", "mm_data", "mm_setup", "mm_help"}) {
        EXPECT_NE(std::find(menu_items.begin(), menu_items.end(), window.item(menu)),
                  menu_items.end())
            << menu << " is not in the accessibility tree";
    }

    auto editor = std::make_unique<tav::DataSetEditor>(context);
    editor->prepare_data_set_mode();
    editor->show();
    tav::OptionsDialog options(context);
    options.show();
    tav::RunLogWindow log(dir.path() + "/TAV.LOG");
    log.show();
    for (QWidget* w : std::initializer_list<QWidget*>{editor.get(), &options, &log}) {
        SCOPED_TRACE(w->objectName().toStdString());
        // The count starts anew for each window, since a field name has to be unique only within
        // its own window.
        std::map<QString, int> field_names;
        int fields = 0;
        walk(QAccessible::queryAccessibleInterface(w), [&](QAccessibleInterface* node) {
            const QAccessible::Role role = node->role();
            // Fields are kept apart from buttons: every control needs a name, but only fields must
            // not share one, because a screen reader user has nothing else to tell two of them
            // apart.
            const bool field = role == QAccessible::EditableText || role == QAccessible::SpinBox ||
                               role == QAccessible::ComboBox;
            const bool control = field || role == QAccessible::PushButton ||
                                 role == QAccessible::CheckBox || role == QAccessible::RadioButton;
            if (!control) return;
            // A spin box's own text field is part of the spin box.
            if (role == QAccessible::EditableText && node->parent() != nullptr &&
                node->parent()->role() == QAccessible::SpinBox)
                return;
            const QString name = node->text(QAccessible::Name);
            // An interface need not have an object behind it, so the message falls back to "?"
            // instead of using a null pointer.
            QObject* object = node->object();
            EXPECT_FALSE(name.trimmed().isEmpty())
                << (object ? object->objectName().toStdString() : "?") << " has no name";
            if (field) {
                ++fields;
                ++field_names[name];
            }
        });
        for (const auto& [name, count] : field_names)
            EXPECT_EQ(count, 1) << name.toStdString() << " names " << count << " fields";
        if (w == editor.get()) {
            // Without a lower bound the checks above would also pass if the walk found no field at
            // all.
            EXPECT_GE(fields, 8);
        }
    }
}

}  // namespace

// ------------------------------------------------------------------ the main window's list

namespace {

// Runs action on the modal window once exec() has opened it.
void when_modal(std::function<void(QWidget*)> action) {
    // A zero timer fires as soon as an event loop runs, and for a modal window that is the loop
    // inside exec(). So this has to be called before the step that opens the window, and the
    // action has to close it or exec() never returns. The action is copied because it runs after
    // this function has returned.
    QTimer::singleShot(0, [action] {
        QWidget* modal = QApplication::activeModalWidget();
        // A failed ASSERT leaves only this lambda: the action is skipped and the test body goes
        // on.
        ASSERT_NE(modal, nullptr);
        action(modal);
    });
}

class MainWindowListTest : public DesktopTest {
protected:
    void SetUp() override {
        // The base writes TAV.DAT with two records first; the end of this function then replaces
        // the second of them.
        DesktopTest::SetUp();
        context.settings.no_minimise_during_run = 1;
        // Data set 2 starts /bin/true for two files and asks after each.
        for (const char* name : {"f1.txt", "f2.txt"})
            tav_test::write_bytes(dir.path() + "/files/" + name, "x");
        tav::DataSetRecord record{};
        record.number = 2;
        tav::init_data_set(record);
        tav::set_field_text(record.title, "two files");
        tav::set_field_text(record.program, "/bin/true");
        tav::set_field_text(record.target_group, dir.path() + "/files/*.txt");
        record.wait_type = 0;
        // Later tests would run against an empty data set if the record were not stored, so a
        // failed write ends the test here.
        ASSERT_EQ(tav::write_data_set(context, record), 0);
    }
};

TEST_F(MainWindowListTest, ListsTheDataSetsAndTheStatusAreaFollowsTheRun) {
    tav::RunController run{context};
    run.set_counts_files(true);
    tav::MainWindow window(context, run);
    window.show();
    ASSERT_EQ(window.data_sets()->rowCount(), 2);
    EXPECT_EQ(window.data_set_list()->model(), window.data_sets());
    EXPECT_EQ(window.selected_data_set(), 1);
    EXPECT_FALSE(window.run_progress_bar()->isVisible());
    EXPECT_EQ(window.run_status_label()->text(), QString::fromUtf8("実行の記録はありません。"));

    window.select_data_set(2);
    // A copy of what the status area shows at one moment. The widgets change again when the run
    // ends, so their contents have to be kept while it is still going on.
    struct Seen {
        bool bar_visible;
        int value, maximum;
        QString counts, file;
    };
    std::vector<Seen> seen;
    // The hook is called while the run waits for an answer, so it sees the window in the middle of
    // the run. Triggering the command below returns only after both files are done.
    boxes.on_question = [&] {
        seen.push_back({window.run_progress_bar()->isVisible(), window.run_progress_bar()->value(),
                        window.run_progress_bar()->maximum(), window.run_status_label()->text(),
                        window.run_file_label()->text()});
    };
    auto* run_command = window.findChild<QAction*>("tb_run");
    ASSERT_NE(run_command, nullptr);
    ASSERT_TRUE(window.tool_bar()->actions().contains(run_command));
    run_command->trigger();
    // The loop below indexes two entries, so a run with fewer questions has to end the test here.
    ASSERT_EQ(seen.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(seen[i].bar_visible);
        // The bar counts the current file: the first question finds 1 of 2 and the text "1/2", the
        // second 2 of 2 and "2/2".
        EXPECT_EQ(seen[i].value, i + 1);
        EXPECT_EQ(seen[i].maximum, 2);
        EXPECT_TRUE(seen[i].counts.contains("two files")) << seen[i].counts.toStdString();
        EXPECT_TRUE(seen[i].counts.contains(QString("%1/2").arg(i + 1)))
            << seen[i].counts.toStdString();
        // Only the common start of both paths is checked, so the test does not depend on the order
        // of the files. That they differ is checked after the loop.
        EXPECT_TRUE(seen[i].file.startsWith(QString::fromStdString(dir.path() + "/files/f")));
    }
    EXPECT_NE(seen[0].file, seen[1].file);
    // The list reads the run from TAV.LOG once the programs' lines are written.
    QSignalSpy reloaded(window.data_sets(), &tav::DataSetListModel::reloaded);
    auto last_run = [&] {
        // Rows count from 0, so row 1 is data set 2.
        return window.data_sets()->index(1, tav::DataSetListModel::LastRunColumn).data().toString();
    };
    // The cell is read before each wait, so a reload that happened before the spy was created does
    // no harm. One reload may still show an unfinished run, hence the loop; 20 seconds without any
    // reload end the test.
    while (!last_run().startsWith(QString::fromUtf8("終了 ")))
        ASSERT_TRUE(reloaded.wait(20000)) << last_run().toStdString();
    EXPECT_EQ(window.selected_data_set(), 2);  // the selection stays on its data set
    // Idle again: the summary of the run that ended.
    EXPECT_FALSE(window.run_progress_bar()->isVisible());
    EXPECT_TRUE(window.run_status_label()->text().contains(QString::fromUtf8("起動 2、起動失敗 0")))
        << window.run_status_label()->text().toStdString();
}

// A data set stored behind the last one in the editor shows in the list once the editor closes.
TEST_F(MainWindowListTest, ADataSetAddedInTheEditorIsListed) {
    tav::RunController run{context};
    tav::MainWindow window(context, run);
    window.show();
    ASSERT_EQ(window.data_sets()->rowCount(), 2);
    // Number 3 is one past the last data set, so storing it adds a record. Escape then closes the
    // editor, which lets edit_data_sets return.
    when_modal([](QWidget* modal) {
        modal->findChild<QSpinBox*>("no1")->setValue(3);
        modal->findChild<QLineEdit*>("title1")->setText("third");
        QTest::mouseClick(modal->findChild<QPushButton*>("set1"), Qt::LeftButton);
        QTest::keyClick(modal, Qt::Key_Escape);
    });
    window.edit_data_sets();
    // The count in the settings has to grow with the file, besides the list showing the new row.
    EXPECT_EQ(context.settings.data_set_count, 3);
    ASSERT_EQ(window.data_sets()->rowCount(), 3);
    EXPECT_EQ(window.data_sets()->index(2, tav::DataSetListModel::TitleColumn).data(), "third");
}

TEST_F(MainWindowListTest, EachColumnHoldsItsWholeCaption) {
    tav::RunController run{context};
    tav::MainWindow window(context, run);
    window.show();
    QHeaderView* header = window.data_set_list()->horizontalHeader();
    // Measured in the font the captions are drawn in: no section is drawn highlighted.
    EXPECT_FALSE(header->highlightSections());
    // The style puts its header margin on both sides of the caption, so it is counted twice.
    const int margins = 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    for (int column = 0; column < window.data_sets()->columnCount(); ++column) {
        const QString caption = window.data_sets()->headerData(column, Qt::Horizontal).toString();
        SCOPED_TRACE(caption.toStdString());
        // A section narrower than this would cut its caption short. The headings come from the
        // model, so a longer translation is measured as it is.
        EXPECT_GE(header->sectionSize(column),
                  header->fontMetrics().horizontalAdvance(caption) + margins);
    }
}

TEST_F(MainWindowListTest, EnterAndDoubleClickOpenTheChosenDataSetInTheEditor) {
    tav::RunController run{context};
    tav::MainWindow window(context, run);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTableView* list = window.data_set_list();
    for (bool by_key : {true, false}) {
        SCOPED_TRACE(by_key ? "Enter" : "double-click");
        // The selection is set again for each round, so the second does not depend on what the
        // first left behind.
        window.select_data_set(2);
        // Stays 0 if the editor never opens, which the check for 2 below then reports.
        int shown_number = 0;
        QString title;
        // Registered before the key or click, because the editor runs its own event loop inside
        // that call. The locals captured by reference are still alive then, as the call returns
        // only after Escape.
        when_modal([&](QWidget* modal) {
            auto* number = modal->findChild<QSpinBox*>("no1");
            ASSERT_NE(number, nullptr);
            shown_number = number->value();
            title = modal->findChild<QLineEdit*>("title1")->text();
            QTest::keyClick(modal, Qt::Key_Escape);
        });
        if (by_key) {
            // The key has to reach the list itself, so it is given the focus first, as a user
            // would have it after choosing a row.
            list->setFocus();
            QTest::keyClick(list, Qt::Key_Return);
        } else {
            // visualRect gives viewport coordinates, so the clicks go to the viewport and not to
            // the list, whose origin lies above the header.
            const QRect cell = list->visualRect(window.data_sets()->index(1, 1));
            QSignalSpy double_clicked(list, &QAbstractItemView::doubleClicked);
            // A real double-click begins with a single one, and the view reports doubleClicked
            // only for a cell that was pressed before.
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell.center());
            QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, cell.center());
            // Tells a click that missed the cell apart from a double-click that failed to open the
            // editor, and prints the position used.
            EXPECT_EQ(double_clicked.count(), 1) << cell.x() << "," << cell.y();
        }
        EXPECT_EQ(shown_number, 2);
        EXPECT_EQ(title, "two files");
    }
    EXPECT_TRUE(boxes.boxes.empty()) << boxes.boxes.front().text;
}

}  // namespace
