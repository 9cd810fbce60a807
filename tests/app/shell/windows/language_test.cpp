// The windows in English and Qt's own dialogs in Japanese, through the translators that
// start-up installs.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTabBar>
#include <QTextBrowser>
#include <QTimer>

#include "app/core/language.h"
#include "app/core/settings.h"
#include "app/editor/window/data_set_editor.h"
#include "app/run/run.h"
#include "app/shell/windows/main_window.h"
#include "app/shell/windows/options_dialog.h"
#include "app/shell/windows/version_box.h"
#include "app/ui/qt_help.h"
#include "platform/platform.h"

namespace {

using tav::Language;

// gtest makes a new fixture for each test, so a language or setting chosen in one test does not
// reach the next. The windows and dialogs are locals of the test bodies, so they are gone before
// translations is destroyed.
class LanguageTest : public ::testing::Test {
protected:
    tav::AppContext context;
    tav::Translations translations;  // removed again when the test ends
};

// A missing menu gives a text that names it, such as "(no menu mm_file)", instead of a null
// pointer. The comparison then fails with the name in its message and the rest of the test still
// runs. action_text does the same for an action.
QString menu_title(QWidget& window, const char* name) {
    auto* menu = window.findChild<QMenu*>(name);
    return menu != nullptr ? menu->title() : QString("(no menu %1)").arg(name);
}
QString action_text(QWidget& window, const char* name) {
    auto* action = window.findChild<QAction*>(name);
    return action != nullptr ? action->text() : QString("(no action %1)").arg(name);
}

TEST_F(LanguageTest, EnglishShowsTheMainWindowInEnglish) {
    // The language is applied before the window is made, so the window finds the translators in
    // place when it looks up its texts. No test here changes the language under an open window.
    ASSERT_TRUE(translations.apply(Language::English));
    tav::RunController run{context};
    tav::MainWindow window(context, run);
    EXPECT_EQ(window.windowTitle(), "TAV for WIN");
    EXPECT_EQ(menu_title(window, "mm_file"), "&File");
    EXPECT_EQ(menu_title(window, "mm_setup"), "&Settings");
    EXPECT_EQ(action_text(window, "mm_file_forcestop"), "&Force Stop");
    EXPECT_EQ(action_text(window, "mm_run_normal"), "&Run a Data Set");
    EXPECT_EQ(action_text(window, "mm_help_version"), "&About TAV...");
    auto* file = window.findChild<QMenu*>("mm_file");
    ASSERT_NE(file, nullptr);
    // Qt keeps a status tip on a QAction, so the hint of a menu is read through the action that
    // stands for the menu on the bar.
    EXPECT_EQ(file->menuAction()->statusTip(), "File commands");
}

TEST_F(LanguageTest, JapaneseKeepsTheSourceTexts) {
    ASSERT_TRUE(translations.apply(Language::Japanese));
    tav::RunController run{context};
    tav::MainWindow window(context, run);
    // The source title is written with full-width letters and the English one with plain ones, so
    // this comparison also tells the two languages apart.
    EXPECT_EQ(window.windowTitle(), QString::fromUtf8("ＴＡＶ for WIN"));
    EXPECT_EQ(menu_title(window, "mm_file"), QString::fromUtf8("ファイル(&F)"));
}

TEST_F(LanguageTest, EnglishOptionsDialogOffersTheLanguages) {
    ASSERT_TRUE(translations.apply(Language::English));
    // apply() is not given the context, so the setting is made by hand. Without it the check of
    // the current row below would not find English chosen.
    context.settings.language = tav::kLanguageEnglish;
    tav::OptionsDialog dialog(context);
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), "Options");
    EXPECT_EQ(dialog.tab_set()->tabText(2), "System");
    ASSERT_NE(dialog.check_box("flag_not_bep1"), nullptr);
    EXPECT_EQ(dialog.check_box("flag_not_bep1")->text(), "No beep after a run");
    QComboBox* languages = dialog.language_box();
    // The row number is compared directly with the stored constant below, so the rows must keep
    // the order of the language constants. The row for Japanese keeps its Japanese name in the
    // English dialog too.
    ASSERT_EQ(languages->count(), 3);
    EXPECT_EQ(languages->itemText(0), "As the desktop");
    EXPECT_EQ(languages->itemText(1), QString::fromUtf8("日本語"));
    EXPECT_EQ(languages->itemText(2), "English");
    EXPECT_EQ(languages->currentIndex(), tav::kLanguageEnglish);
    dialog.hide();
}

TEST_F(LanguageTest, TheOptionsDialogStoresTheChosenLanguageOnOk) {
    tav::OptionsDialog dialog(context);
    dialog.show();
    EXPECT_EQ(dialog.language_box()->currentIndex(), tav::kLanguageAsDesktop);
    dialog.language_box()->setCurrentIndex(tav::kLanguageJapanese);
    // Cancel must drop the row just chosen: the setting is still "as the desktop" afterwards, the
    // value a new context starts with.
    dialog.cancel_clicked();
    EXPECT_EQ(context.settings.language, tav::kLanguageAsDesktop);

    // The first dialog has been ended by Cancel, so OK is tried on a new one over the same
    // context.
    tav::OptionsDialog again(context);
    again.show();
    again.language_box()->setCurrentIndex(tav::kLanguageEnglish);
    again.ok_clicked();
    EXPECT_EQ(again.result(), tav::OptionsDialog::kOk);
    EXPECT_EQ(context.settings.language, tav::kLanguageEnglish);
}

TEST_F(LanguageTest, EnglishVersionLine) {
    ASSERT_TRUE(translations.apply(Language::English));
    EXPECT_EQ(tav::version_line(), "TAV for WIN  Ver 1.10");
}

TEST_F(LanguageTest, EnglishHelpPages) {
    ASSERT_TRUE(translations.apply(Language::English));
    // An empty topic leads to the contents page, and the "en" folder in the result shows that the
    // page follows the language applied.
    const QUrl contents = tav::help_page("TAV.HLP", "");
    EXPECT_EQ(contents.toString(), "qrc:/tav/help/en/main.html");
    tav::HelpWindow help;
    help.show_page(contents);
    EXPECT_TRUE(help.browser()->toPlainText().contains("TAV for WIN Help Contents"))
        << help.browser()->toPlainText().toStdString();
    auto* keywords = help.findChild<QListWidget*>("keyword_list");
    ASSERT_NE(keywords, nullptr);
    ASSERT_GT(keywords->count(), 0);
    EXPECT_FALSE(keywords->findItems("language", Qt::MatchExactly).isEmpty());
    // Every page that a topic names exists in English.
    for (const char* topic : {"MAIN", "MENU_RUN_NORMAL", "MENU_DATA_SETNORMAL", "MENU_SETUP_OPTION",
                              "PREVIEW", "CHOOSE_FILES", "MENU_RUN_LOG"})
        EXPECT_TRUE(QFile::exists(":" + tav::help_page("TAV.HLP", topic).path())) << topic;
    // QFile takes resource names with a leading colon, not qrc: URLs, so the path of the URL is
    // put after a colon: "qrc:/tav/help/en/main.html" becomes ":/tav/help/en/main.html".
    for (const auto& [keyword, page] : tav::help_keywords())
        EXPECT_TRUE(QFile::exists(":" + page.path())) << keyword.toStdString();
}

// The rows of a table of a help page (its header row left out), cell by cell.
QStringList table_rows(const QString& resource, const QString& table_class) {
    QFile file(resource);
    // Failures come back as a single row of text, so the caller's comparison prints what was
    // wrong.
    if (!file.open(QIODevice::ReadOnly)) return {"(no file " + resource + ")"};
    const QString page = QString::fromUtf8(file.readAll());
    const qsizetype start = page.indexOf("class=\"" + table_class + "\"");
    if (start < 0) return {"(no table " + table_class + ")"};
    // The cut runs from the class attribute to the first closing tag after it, which keeps the
    // rows of later tables out.
    const QString table = page.mid(start, page.indexOf("</table>", start) - start);
    QStringList rows;
    // Piece 0 is what stands before the first row and piece 1 is the header row, so a table with
    // two data rows splits into four pieces and the last two stay. The split needs row tags
    // without attributes. Turning the Japanese word for "none" into the English one and collapsing
    // white space leaves only real differences between the pages.
    for (const QString& row : table.split("<tr>").mid(2))
        rows << QString(row).replace(QString::fromUtf8("（なし）"), "(none)").simplified();
    return rows;
}

// The English page on choosing files shows the same examples as the Japanese one, which
// the preview's tests check against the engine.
TEST_F(LanguageTest, EnglishFileChoiceExamplesAreTheJapaneseOnes) {
    for (const char* table : {"examples", "linked"}) {
        const QStringList japanese = table_rows(":/tav/help/choose_files.html", table);
        const QStringList english = table_rows(":/tav/help/en/choose_files.html", table);
        // The text for a missing table does not name the page, so two pages that both lack it
        // would compare equal. Asking for five rows or more rules that out.
        EXPECT_GE(japanese.size(), 5) << table;
        EXPECT_EQ(english, japanese) << table;
    }
}

// The texts of the file dialog that the editor's "参照" opens, read while it is open.
struct FileDialogTexts {
    // A text stays empty when its label or button was not found.
    QString file_name, look_in, cancel, open;
};
FileDialogTexts browse_and_read(tav::DataSetEditor& editor) {
    FileDialogTexts texts;
    // The click below does not return while the modal dialog is open, so the reading is queued
    // first and runs in the dialog's own event loop. texts can be captured by reference because
    // the function is still inside click() at that time.
    QTimer::singleShot(0, [&texts] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr) return;
        // These object names belong to the dialog that Qt draws itself with widgets. A native
        // dialog of the desktop has no such children, and the texts would stay empty.
        if (auto* label = dialog->findChild<QLabel*>("fileNameLabel"))
            texts.file_name = label->text();
        if (auto* label = dialog->findChild<QLabel*>("lookInLabel")) texts.look_in = label->text();
        if (auto* buttons = dialog->findChild<QDialogButtonBox*>("buttonBox")) {
            if (auto* b = buttons->button(QDialogButtonBox::Cancel)) texts.cancel = b->text();
            if (auto* b = buttons->button(QDialogButtonBox::Open)) texts.open = b->text();
        }
        // Rejecting ends the dialog's loop without choosing a file, and only then does click()
        // return to the caller.
        dialog->reject();
    });
    auto* browse = editor.findChild<QPushButton*>("cf_fn_call1");
    if (browse != nullptr) browse->click();
    return texts;
}

// Qt's own dialog as the editor makes it, in Japanese when TAV speaks Japanese.
TEST_F(LanguageTest, TheEditorsFileDialogSpeaksJapaneseWithJapanese) {
    ASSERT_TRUE(translations.apply(Language::Japanese));
    // This is asked apart from apply(), so that missing Japanese texts of Qt itself stop the test
    // here and not as a puzzling mismatch further down.
    ASSERT_TRUE(translations.qt_texts_translated());
    tav::RunController run{context};
    tav::MainWindow window(context, run);
    tav::DataSetEditor editor(context, &window);
    editor.show();
    const FileDialogTexts texts = browse_and_read(editor);
    EXPECT_EQ(texts.file_name, QString::fromUtf8("ファイル名(&N):"));
    // For this label and the Open button any wording but the English one will do. The check for an
    // empty text is needed as well, since a label that was not found also differs from "Look in:".
    EXPECT_FALSE(texts.look_in.isEmpty());
    EXPECT_NE(texts.look_in, "Look in:");
    EXPECT_EQ(texts.cancel, QString::fromUtf8("キャンセル"));
    EXPECT_FALSE(texts.open.isEmpty());
    EXPECT_NE(texts.open, "&Open");
    editor.hide();
}

TEST_F(LanguageTest, TheEditorInEnglish) {
    ASSERT_TRUE(translations.apply(Language::English));
    tav::RunController run{context};
    tav::MainWindow window(context, run);
    tav::DataSetEditor editor(context, &window);
    auto* tabs = editor.findChild<QTabBar*>();
    ASSERT_NE(tabs, nullptr);
    ASSERT_EQ(tabs->count(), 6);
    EXPECT_EQ(tabs->tabText(1), "Run Details");
    auto* store = editor.findChild<QPushButton*>("set1");
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(store->text(), "&Set");
    EXPECT_EQ(store->statusTip(), "Writes the data set shown");
    editor.show();
    EXPECT_EQ(browse_and_read(editor).file_name, "File &name:");
    editor.hide();
}

TEST_F(LanguageTest, ASecondChoiceReplacesTheFirst) {
    ASSERT_TRUE(translations.apply(Language::English));
    EXPECT_EQ(tav::screen_text("tav::Startup", "データファイルが見つかりません"),
              "The data file cannot be found");
    ASSERT_TRUE(translations.apply(Language::Japanese));
    // screen_text gives its result in code page 932, so the expected text is converted from the
    // UTF-8 of this source before the two are compared.
    EXPECT_EQ(tav::screen_text("tav::Startup", "データファイルが見つかりません"),
              platform::cp932("データファイルが見つかりません"));
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"),
              QString::fromUtf8("キャンセル"));
    ASSERT_TRUE(translations.apply(Language::English));
    // Going back to English shows that apply() takes out the translators of the language before.
    // If Qt's Japanese one were still installed, this would give the Japanese word.
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), "Cancel");
}

}  // namespace
