// The options dialog, the version box, the Qt message boxes and the help window.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTabBar>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <functional>
#include <vector>

#include "app/core/settings.h"
#include "app/run/run.h"
#include "app/shell/windows/main_window.h"
#include "app/shell/windows/options_dialog.h"
#include "app/shell/windows/version_box.h"
#include "app/ui/qt_boxes.h"
#include "app/ui/qt_help.h"
#include "support.h"

namespace {

using namespace windows_test;

// Runs action on the modal window once exec() has opened it.
void when_modal(std::function<void(QWidget*)> action) {
    // A zero timer fires from the next event loop, so the caller queues this first and then makes
    // the call that blocks in the modal loop. The function is copied into the lambda because
    // when_modal() has returned by then. Locals captured by reference in action stay valid as long
    // as that blocking call keeps their scope alive.
    QTimer::singleShot(0, [action] {
        QWidget* modal = QApplication::activeModalWidget();
        // A fatal assertion returns from the lambda alone, so the test itself carries on and
        // action is not run.
        ASSERT_NE(modal, nullptr);
        action(modal);
    });
}

// Finds the button by object name among all descendants of parent. The click is delivered
// synchronously, so its handlers have run when this returns. A missing button ends this helper but
// not the calling test.
void click(QWidget* parent, const char* name) {
    auto* button = parent->findChild<QPushButton*>(name);
    ASSERT_NE(button, nullptr) << name;
    QTest::mouseClick(button, Qt::LeftButton);
}

class OptionsTest : public ::testing::Test {
protected:
    void SetUp() override { context.boxes = &boxes; }
    // Declared before context, so it is destroyed after it and the pointer set in SetUp() never
    // dangles.
    ActingBoxes boxes;
    tav::AppContext context;
};

TEST_F(OptionsTest, OpensOnTheSystemPageWithTheSettingsAndSwitchesPagesByTab) {
    context.settings.buffer_kilobytes = 100;  // loaded out of range, shown as it is
    // The other two boxes checked below show the defaults: flag_use_hint1 on, flag_not_afc1 off.
    context.settings.no_icon_animation = 1;
    tav::OptionsDialog dialog(context);
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8("オプション"));
    EXPECT_EQ(dialog.notebook()->currentIndex(), 2);
    EXPECT_EQ(dialog.tab_set()->tabText(2), QString::fromUtf8("システム"));
    EXPECT_EQ(dialog.buffer_size_edit()->text(), "100");
    EXPECT_TRUE(dialog.check_box("flag_not_anime1")->isChecked());
    EXPECT_TRUE(dialog.check_box("flag_use_hint1")->isChecked());
    EXPECT_FALSE(dialog.check_box("flag_not_afc1")->isChecked());

    // tabRect() is in the tab bar's own coordinates, which is what mouseClick() expects for its
    // position.
    QTest::mouseClick(dialog.tab_set(), Qt::LeftButton, {}, dialog.tab_set()->tabRect(1).center());
    EXPECT_EQ(dialog.notebook()->currentIndex(), 1);
    // A stacked widget hides the pages that are not current, so this holds only once page 1 is in
    // front.
    EXPECT_TRUE(dialog.check_box("flag_adm_ssp1")->isVisible());
}

TEST_F(OptionsTest, FlagsSitOnTheirPagesInOrderInsideTheDialogsFixedSize) {
    struct Page {
        // Listed from top to bottom, since the loop below compares each box with the one before
        // it.
        std::vector<const char*> shown;
        std::vector<const char*> hidden;
    };
    const Page pages[3] = {
        {{"flag_wat_app1"}, {"flag_run_err1", "flag_not_cof1", "flag_chg_atr1"}},
        {{"flag_not_bep1", "flag_not_mes1", "flag_not_ico1", "flag_adr_chg1", "flag_adm_ssp1"},
         {"flag_acover1", "flag_not_dtl1"}},
        {{"flag_not_anime1", "flag_not_afc1", "flag_use_hint1", "flag_use_hins1"},
         {"flag_nt_file1", "flag_use_sub1"}},
    };
    tav::OptionsDialog dialog(context);
    dialog.show();
    EXPECT_EQ(dialog.size(), QSize(466, 301));
    // Equal minimum and maximum sizes mean the user cannot resize the dialog.
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // The page must come to the front first: boxes on a page in the background report
        // themselves as not visible, and the checks on hidden flags would then pass for the wrong
        // reason.
        dialog.tab_set()->setCurrentIndex(i);
        QWidget* page = dialog.notebook()->widget(i);
        // Starting at -1 lets the first box sit at the very top of the page, at 0.
        int below = -1;
        for (const char* name : pages[i].shown) {
            QCheckBox* box = dialog.check_box(name);
            ASSERT_NE(box, nullptr) << name;
            EXPECT_EQ(box->parentWidget(), page) << name;
            EXPECT_TRUE(box->isVisible()) << name;
            EXPECT_GE(box->geometry().top(), below) << name << " overlaps the one above";
            // geometry() is relative to the parent, and the parent was just checked to be page, so
            // the two rectangles share one coordinate system.
            EXPECT_TRUE(page->rect().contains(box->geometry())) << name;
            EXPECT_GE(box->width(), box->sizeHint().width()) << name << " is cut";
            below = box->geometry().bottom();
        }
        for (const char* name : pages[i].hidden) {
            QCheckBox* box = dialog.check_box(name);
            // Hidden flags must still exist as check boxes on their page.
            ASSERT_NE(box, nullptr) << name;
            EXPECT_EQ(box->parentWidget(), page) << name;
            EXPECT_FALSE(box->isVisible()) << name;
            EXPECT_FALSE(box->isEnabled()) << name;
        }
    }
    // The buffer size sits below the flags of its page; the buttons right of the pages.
    EXPECT_GT(dialog.buffer_size_edit()->geometry().top(),
              dialog.check_box("flag_use_hins1")->geometry().bottom());
    auto* ok = dialog.findChild<QPushButton*>("OKBtn");
    auto* group = dialog.findChild<QWidget*>("GroupBox1");
    ASSERT_NE(ok, nullptr);
    ASSERT_NE(group, nullptr);
    EXPECT_GT(ok->geometry().left(), group->geometry().right());
    EXPECT_TRUE(dialog.rect().contains(ok->geometry()));
}

TEST_F(OptionsTest, BufferSizeOutOfRangeIsRefusedAndChangesNothing) {
    // The accepted range is 1 to 63: 0 and 64 lie just outside it, and an empty text or one with
    // stray letters is refused with the same warning.
    for (const char* text : {"0", "64", "", "12K", "-3", "abc"}) {
        SCOPED_TRACE(text);
        // Emptied on each pass so that the count of 1 belongs to this text. The last pass leaves
        // its warning behind, which the final check of the test counts on.
        boxes.boxes.clear();
        tav::OptionsDialog dialog(context);
        dialog.show();
        // A valid change beside the bad size: if OK stored the flags before checking the size,
        // no_beep_after_run would become 1.
        dialog.check_box("flag_not_bep1")->setChecked(true);
        dialog.buffer_size_edit()->setText(text);
        click(&dialog, "OKBtn");
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].kind, tav::BoxKind::Warning);
        EXPECT_EQ(boxes.boxes[0].text, "バッファのサイズが範囲外です");
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(dialog.buffer_size_edit()->text(), QString(text));  // the input stays
        EXPECT_EQ(context.settings.buffer_kilobytes, 2);
        EXPECT_EQ(context.settings.no_beep_after_run, 0);
    }
    // Both ends of the range, a leading blank, and a hexadecimal number with a dollar sign. "$20"
    // must stay last, as the size is checked after the loop.
    for (const char* text : {"1", "63", " 7", "$20"}) {
        SCOPED_TRACE(text);
        tav::OptionsDialog dialog(context);
        dialog.show();
        dialog.check_box("flag_not_bep1")->setChecked(true);
        dialog.buffer_size_edit()->setText(text);
        click(&dialog, "OKBtn");
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.result(), tav::OptionsDialog::kOk);
        EXPECT_EQ(context.settings.no_beep_after_run, 1);
        // Put back so that the next pass proves its own OK stored the 1, not an earlier one.
        context.settings.no_beep_after_run = 0;
    }
    // The last text, "$20", read as hexadecimal: 2 * 16 = 32.
    EXPECT_EQ(context.settings.buffer_kilobytes, 32);
    EXPECT_TRUE(boxes.boxes.size() == 1u);  // no further warnings
}

TEST_F(OptionsTest, HiddenFlagsKeepTheirValuesThroughOk) {
    const char* hidden[] = {"flag_run_err1", "flag_not_cof1", "flag_chg_atr1", "flag_acover1",
                            "flag_not_dtl1", "flag_nt_file1", "flag_use_sub1"};
    // Two values are set and skip_file_name_check is left at 0, so OK is caught both when it
    // clears hidden flags and when it sets them.
    context.settings.use_sub_icon = 1;
    context.settings.detect_run_errors = 1;
    tav::OptionsDialog dialog(context);
    dialog.show();
    for (const char* name : hidden) {
        EXPECT_FALSE(dialog.check_box(name)->isVisible()) << name;
        EXPECT_FALSE(dialog.check_box(name)->isEnabled()) << name;
    }
    // A visible flag changes as well, which proves that OK really wrote the settings and did not
    // just leave them all alone.
    dialog.check_box("flag_adr_chg1")->setChecked(true);
    click(&dialog, "OKBtn");
    EXPECT_EQ(context.settings.use_sub_icon, 1);
    EXPECT_EQ(context.settings.detect_run_errors, 1);
    EXPECT_EQ(context.settings.skip_file_name_check, 0);
    EXPECT_EQ(context.settings.allow_editing_during_run, 1);
}

TEST_F(OptionsTest, RunLogSwitchIsOnTheRunPageAndStoredByOk) {
    tav::OptionsDialog dialog(context);
    dialog.show();
    QCheckBox* box = dialog.check_box("flag_not_log1");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), QString::fromUtf8("実行ログを記録しない"));
    EXPECT_EQ(box->parentWidget()->objectName(), "page2");
    EXPECT_FALSE(box->isChecked());  // the log is on by default
    box->setChecked(true);
    click(&dialog, "OKBtn");
    EXPECT_EQ(context.settings.no_run_log, 1);
}

TEST_F(OptionsTest, CancelAndEscapeLeaveTheSettingsAndTheTimerAlone) {
    tav::RunController run{context};
    tav::MainWindow window(context, run);
    // Started here so that a cancelled dialog that stopped it would be noticed.
    window.animation_timer()->start();
    for (bool escape : {false, true}) {
        when_modal([escape](QWidget* modal) {
            auto* dialog = qobject_cast<tav::OptionsDialog*>(modal);
            ASSERT_NE(dialog, nullptr);
            dialog->check_box("flag_not_anime1")->setChecked(true);
            // 9 is within the range, so OK would have stored it; its absence afterwards is due to
            // cancelling and not to a refusal.
            dialog->buffer_size_edit()->setText("9");
            if (escape) {
                QTest::keyClick(dialog, Qt::Key_Escape);
            } else {
                click(dialog, "CancelBtn");
            }
        });
        // Blocks until the queued action has closed the dialog, so the checks below see the final
        // state.
        window.item("mm_setup_option")->trigger();
        EXPECT_EQ(context.settings.no_icon_animation, 0);
        EXPECT_EQ(context.settings.buffer_kilobytes, 2);
        EXPECT_TRUE(window.animation_timer()->isActive());
    }
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_TRUE(window.findChildren<tav::OptionsDialog*>().isEmpty());  // destroyed
}

TEST_F(OptionsTest, OkSwitchesTheAnimationTimer) {
    tav::RunController run{context};
    tav::MainWindow window(context, run);
    // The first pass stores the flag, so the second opens with the box ticked and has to start the
    // timer again.
    for (bool no_animation : {true, false}) {
        when_modal([no_animation](QWidget* modal) {
            auto* dialog = qobject_cast<tav::OptionsDialog*>(modal);
            ASSERT_NE(dialog, nullptr);
            dialog->check_box("flag_not_anime1")->setChecked(no_animation);
            click(dialog, "OKBtn");
        });
        window.item("mm_setup_option")->trigger();
        EXPECT_EQ(window.animation_timer()->isActive(), !no_animation);
    }
}

TEST(VersionBox, ShowsTheVersionLineAndBeepsOnceWhenShown) {
    tav::VersionBox box;
    EXPECT_EQ(box.beeps(), 0);
    // open() returns at once, unlike exec(), so the test can go on without when_modal().
    box.open();
    EXPECT_EQ(box.beeps(), 1);  // the information sound
    auto* version = box.findChild<QLabel*>("Version");
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(version->text(), QString::fromUtf8("ＴＡＶ for WIN  Ver 1.10"));
    EXPECT_GE(version->width(), version->sizeHint().width());

    click(&box, "OKButton");
    EXPECT_FALSE(box.isVisible());
    EXPECT_EQ(box.result(), QDialog::Accepted);
    // Closing the box makes no further sound.
    EXPECT_EQ(box.beeps(), 1);
}

// The settings keep colours with red in the low byte and blue in the third, so the bytes are
// swapped on the way in and out: 0x0000FF arrives as (255, 0, 0), and (0, 128, 128) goes back as
// 0x80 << 16 | 0x80 << 8 = 0x808000.
TEST(VersionBox, PanelTakesTheSettingsColourAndGivesItBack) {
    tav::AppContext context;
    context.settings.panel_colour = 0x0000FF;  // clRed: red in the low byte
    tav::RunController run{context};
    tav::MainWindow window(context, run);
    QColor seen;
    when_modal([&seen](QWidget* modal) {
        auto* box = qobject_cast<tav::VersionBox*>(modal);
        ASSERT_NE(box, nullptr);
        seen = box->panel_colour();
        // Set before the click, because the window takes the colour over when the box closes.
        box->set_panel_colour(QColor(0, 128, 128));
        click(box, "OKButton");
    });
    window.item("mm_help_version")->trigger();
    EXPECT_EQ(seen, QColor(255, 0, 0));
    EXPECT_EQ(context.settings.panel_colour, 0x808000u);  // clTeal
}

// The options and the version box open in the middle of the screen, wherever the main window
// is (over a main window at the top left, a dialog centred on it would be far from there);
// the options block only the main window, so the help window they open stays usable.
TEST(Dialogs, OpenInTheMiddleOfTheScreen) {
    tav::AppContext context;
    tav::RunController run{context};
    tav::MainWindow window(context, run);
    window.move(0, 0);
    window.show();
    const QPoint middle = window.screen()->availableGeometry().center();
    struct Case {
        const char* item;
        const char* close_button;
        Qt::WindowModality modality;
    };
    for (const Case& c : {Case{"mm_setup_option", "CancelBtn", Qt::WindowModal},
                          Case{"mm_help_version", "OKButton", Qt::ApplicationModal}}) {
        SCOPED_TRACE(c.item);
        QPoint centre;
        // Neither case expects NonModal, so an action that never ran fails the comparison.
        Qt::WindowModality modality = Qt::NonModal;
        when_modal([&](QWidget* modal) {
            // Position and modality are read before the click closes the dialog.
            centre = modal->frameGeometry().center();
            modality = modal->windowModality();
            click(modal, c.close_button);
        });
        window.item(c.item)->trigger();
        // The distance is |dx| + |dy|: an offset of 6 and 4 passes, one of 6 and 5 does not.
        EXPECT_LE((centre - middle).manhattanLength(), 10);  // the layout may settle a little
        EXPECT_EQ(modality, c.modality);
    }
}

TEST(QtBoxes, KindsHaveTheirCaptionsIconsButtonsAndAnswers) {
    struct Case {
        tav::BoxKind kind;
        const char* caption;
        QMessageBox::Icon icon;
        const char* press;  // the button pressed
        // 0 for the boxes that have just an OK button.
        int answer;
    };
    const Case cases[] = {
        {tav::BoxKind::Warning, "警告", QMessageBox::Warning, "ok_button", 0},
        {tav::BoxKind::Error, "エラー", QMessageBox::Critical, "ok_button", 0},
        {tav::BoxKind::AskYesNoBeep, "確認", QMessageBox::Question, "yes_button", tav::kYes},
        {tav::BoxKind::AskYesNo, "確認", QMessageBox::Question, "no_button", tav::kNo},
        {tav::BoxKind::Info, "情報", QMessageBox::Information, "ok_button", 0},
        {tav::BoxKind::InfoBeep, "情報", QMessageBox::Information, "ok_button", 0},
    };
    tav::QtBoxes boxes;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        QString caption, text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QStringList buttons;
        // Captures c by value and the results by reference. Everything is read before the click,
        // which ends show().
        when_modal([&, c](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_NE(box, nullptr);
            caption = box->windowTitle();
            text = box->text();
            icon = box->icon();
            for (QAbstractButton* b : box->buttons()) buttons << b->text();
            click(box, c.press);
        });
        // show() takes bytes in code page 932. The text check covers the first line alone and
        // leaves open how the CR LF is displayed.
        const int answer = boxes.show(c.kind, platform::cp932("一行目\r\n二行目"));
        EXPECT_EQ(answer, c.answer);
        EXPECT_EQ(caption, QString::fromUtf8(c.caption));
        EXPECT_EQ(icon, c.icon);
        EXPECT_TRUE(text.startsWith(QString::fromUtf8("一行目")));
        if (c.answer == 0) {
            EXPECT_EQ(buttons, QStringList({"OK"}));
        } else {
            // Both lists are sorted, so the order in which the message box returns its buttons
            // does not matter.
            buttons.sort();
            QStringList expected = {QString::fromUtf8("はい(&Y)"), QString::fromUtf8("いいえ(&N)")};
            expected.sort();
            EXPECT_EQ(buttons, expected);
        }
    }
}

// A text that code page 932 cannot write (an argument as typed) reaches the box unchanged.
TEST(QtBoxes, AUtf8TextIsShownAsItIs) {
    tav::QtBoxes boxes;
    QString text;
    when_modal([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        text = box->text();
        click(box, "ok_button");
    });
    boxes.show_utf8(tav::BoxKind::Error, "誤ったデータセット番号です: café");
    EXPECT_EQ(text, QString::fromUtf8("誤ったデータセット番号です: café"));
}

TEST(HelpWindow, TopicsKeywordSearchAndMissingTopics) {
    // The help file name is accepted in either case. A topic maps to a page named after the part
    // behind MENU_, in lower case: MENU_SETUP_OPTION gives setup_option.html.
    EXPECT_TRUE(
        tav::help_page("tav.hlp", "MENU_SETUP_OPTION").toString().endsWith("setup_option.html"));
    EXPECT_TRUE(
        tav::help_page("TAV.HLP", "MENU_RUN_NORMAL").toString().endsWith("run_normal.html"));
    EXPECT_TRUE(tav::help_page("TAV.HLP", "MENU_DATA_SETNORMAL")
                    .toString()
                    .endsWith("data_setnormal.html"));
    // With an empty topic and this number the menu page is the answer.
    EXPECT_TRUE(tav::help_page("TAV.HLP", "", 5000).toString().endsWith("menu.html"));
    // An unknown topic gives an empty URL; the viewer's handling of that case is checked at the
    // end.
    EXPECT_TRUE(tav::help_page("TAV.HLP", "NO_SUCH").isEmpty());

    tav::QtHelpViewer viewer;
    viewer.jump("TAV.HLP", "MENU_SETUP_OPTION");
    ASSERT_NE(viewer.window(), nullptr);
    EXPECT_TRUE(
        viewer.window()->browser()->toPlainText().contains(QString::fromUtf8("バッファサイズ")));

    viewer.keyword_search("TAV.HLP");
    auto* edit = viewer.window()->findChild<QLineEdit*>("keyword_edit");
    auto* list = viewer.window()->findChild<QListWidget*>("keyword_list");
    ASSERT_TRUE(edit && list);
    EXPECT_TRUE(edit->text().isEmpty());
    // setText() emits textChanged but not textEdited, so the filter has to listen to the former
    // for this to work.
    edit->setText(QString::fromUtf8("停止"));  // as typed: textChanged
    int shown = 0;
    for (int i = 0; i < list->count(); ++i) {
        // Filtering hides entries instead of removing them, so count() still covers the whole list
        // and the visible ones are counted by hand.
        if (list->item(i)->isHidden()) continue;
        ++shown;
        EXPECT_TRUE(list->item(i)->text().contains(QString::fromUtf8("停止")));
    }
    EXPECT_EQ(shown, 2);  // 実行停止, 強制停止
    // Return in the edit field opens a page directly, with no entry clicked in the list.
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_TRUE(viewer.window()->browser()->source().toString().endsWith("run_normal.html"));

    viewer.jump("TAV.HLP", "NO_SUCH");
    // For a missing topic the window names it in its text, so the reader sees what was asked for.
    EXPECT_TRUE(viewer.window()->browser()->toPlainText().contains("NO_SUCH"));
}

}  // namespace
