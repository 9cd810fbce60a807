// The choice of the language on screen, the setting that fixes it, and Qt's own Japanese
// translations (TAV's English one is a resource of the windows; see the windows tests).
#include "app/core/language.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QLibraryInfo>
#include <ostream>
#include <string>
#include <utility>

#include "app/core/paths.h"
#include "app/core/settings.h"
#include "helpers/support.h"

namespace {

using tav::Language;

// One row of the table: the name becomes the suffix of the test's name, so it must be unique and
// made of letters, digits and underscores.
struct DesktopCase {
    const char* name;
    QStringList ui_languages;
    Language expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the
// bytes of the struct.
void PrintTo(const DesktopCase& c, std::ostream* os) { *os << c.name; }

class DesktopLanguage : public testing::TestWithParam<DesktopCase> {};

// The first entry that is Japanese or English decides: {"de-DE", "de", "ja"} passes over German
// and gives Japanese. A list with neither gives English, but an empty list, "C" and "POSIX" give
// Japanese.
TEST_P(DesktopLanguage, IsTheFirstOneSpoken) {
    EXPECT_EQ(tav::desktop_language(GetParam().ui_languages), GetParam().expected);
}

// The lists as QLocale::uiLanguages gives them for the environments named.
INSTANTIATE_TEST_SUITE_P(
    Cases, DesktopLanguage,
    testing::Values(DesktopCase{"c_locale", {"C"}, Language::Japanese},
                    DesktopCase{"posix_locale", {"POSIX"}, Language::Japanese},
                    DesktopCase{"nothing_set", {}, Language::Japanese},
                    DesktopCase{"japanese", {"ja-JP", "ja-Jpan-JP", "ja"}, Language::Japanese},
                    DesktopCase{"english_us", {"en-US", "en-Latn-US", "en"}, Language::English},
                    DesktopCase{"english_gb", {"en-GB", "en-Latn-GB"}, Language::English},
                    DesktopCase{"underscore_form", {"en_US"}, Language::English},
                    DesktopCase{
                        "language_list_japanese_first", {"ja", "en", "en-US"}, Language::Japanese},
                    DesktopCase{"language_list_english_first", {"en", "ja"}, Language::English},
                    DesktopCase{"german_then_japanese", {"de-DE", "de", "ja"}, Language::Japanese},
                    DesktopCase{"only_german", {"de-DE", "de-Latn-DE", "de"}, Language::English},
                    DesktopCase{"upper_case", {"JA-JP"}, Language::Japanese}),
    [](const testing::TestParamInfo<DesktopCase>& info) { return std::string(info.param.name); });

// A fixed setting wins over the desktop's list, which is why each fixed value is paired with a
// list that would give the other language.
TEST(ChosenLanguage, TheSettingFixesItOrFollowsTheDesktop) {
    const QStringList english{"en-US"}, japanese{"ja-JP"};
    EXPECT_EQ(tav::chosen_language(tav::kLanguageAsDesktop, english), Language::English);
    EXPECT_EQ(tav::chosen_language(tav::kLanguageAsDesktop, japanese), Language::Japanese);
    EXPECT_EQ(tav::chosen_language(tav::kLanguageJapanese, english), Language::Japanese);
    EXPECT_EQ(tav::chosen_language(tav::kLanguageEnglish, japanese), Language::English);
    EXPECT_EQ(tav::chosen_language(tav::kLanguageEnglish, {"C"}), Language::English);
    // A value of no meaning follows the desktop.
    EXPECT_EQ(tav::chosen_language(7, english), Language::English);
    // Following the desktop includes its rule for the C locale, hence Japanese here although the
    // value is as meaningless as the 7 above.
    EXPECT_EQ(tav::chosen_language(-1, {"C"}), Language::Japanese);
}

// Without a translator that knows the text, translate() returns the source text, so "Cancel" means
// that no translation is in place.
QString qt_cancel() { return QCoreApplication::translate("QPlatformTheme", "Cancel"); }

// Translators need an application to be installed into.
class Translations : public testing::Test {
protected:
    // QCoreApplication keeps references to argc and argv, so they must outlive it. Members are
    // built in the order of declaration and destroyed in reverse, so app_ has to stay last.
    int argc_ = 1;
    char name_[8] = "test";
    char* argv_[2] = {name_, nullptr};
    QCoreApplication app_{argc_, argv_};
};

TEST_F(Translations, JapaneseTranslatesQtsOwnTexts) {
    // Stops here with a message that names the package, instead of failing later on texts that
    // merely look untranslated.
    ASSERT_TRUE(QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + "/qtbase_ja.qm"))
        << "Qt's Japanese translations (qt6-translations-l10n) are needed";
    tav::Translations translations;
    ASSERT_TRUE(translations.apply(Language::Japanese));
    EXPECT_TRUE(translations.qt_texts_translated());
    EXPECT_EQ(qt_cancel(), QString::fromUtf8("キャンセル"));
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "File &name:"),
              QString::fromUtf8("ファイル名(&N):"));
}

// Counts the language changes the application is told of (one per translator installed or
// removed).
class LanguageChanges : public QObject {
public:
    // Qt drops an event filter when the filter object is destroyed, so nothing has to be removed
    // by hand.
    explicit LanguageChanges(QObject& app) { app.installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::LanguageChange) ++count;
        // False lets the event go on to the application; the filter counts and swallows nothing.
        return false;
    }
    int count = 0;
};

TEST_F(Translations, TheLanguageInPlaceIsNotLoadedAgain) {
    // A start applies the desktop's language, then the setting's: the same one loads once.
    LanguageChanges changes(app_);
    // Declared after the counter, so it is destroyed first, while the filter still exists.
    tav::Translations translations;
    ASSERT_TRUE(translations.apply(Language::Japanese));
    // The number of translators is left open: the first apply must cause at least one change, and
    // the second must add none.
    const int after_first = changes.count;
    EXPECT_GT(after_first, 0);
    ASSERT_TRUE(translations.apply(Language::Japanese));
    EXPECT_EQ(changes.count, after_first);
    EXPECT_TRUE(translations.qt_texts_translated());
    EXPECT_EQ(qt_cancel(), QString::fromUtf8("キャンセル"));
}

TEST_F(Translations, EndingRemovesThem) {
    {
        // The inner block ends the object while the application lives on, so the check after it
        // sees what the destructor left behind.
        tav::Translations translations;
        ASSERT_TRUE(translations.apply(Language::Japanese));
    }
    EXPECT_EQ(qt_cancel(), "Cancel");
}

constexpr char kMarkers[] = "[TAV]\r\nsysver=1\r\ntrgver=1\r\nprogver_h=1\r\nprogver_l=10\r\n";

class LanguageSetting : public testing::Test {
protected:
    // Each call rewrites the same TAV.INI with the markers first and the given lines under
    // [option], and returns its path.
    std::string ini_with(const std::string& option_lines) {
        return dir.file("TAV.INI", std::string(kMarkers) + "[option]\r\n" + option_lines);
    }
    tav_test::TempDir dir;
    tav::AppSettings settings;
    tav::ScreenMetrics screen;
};

TEST_F(LanguageSetting, IsReadFromTheOptionSection) {
    // The first std::pair fixes the element type that the braced entries after it take on.
    for (auto [line, expected] : {std::pair{"language1=2\r\n", 2},
                                  {"language1=1\r\n", 1},
                                  {"language1=x\r\n", 0},
                                  {"", 0}}) {
        tav::IniFile ini(ini_with(line));
        EXPECT_EQ(tav::read_language_setting(ini), expected) << line;
        // settings is shared by the rounds, so "x" coming after 1 shows that a value which cannot
        // be read sets the language back to 0 and does not keep the earlier one.
        tav::load_settings(ini, settings, screen, nullptr);
        EXPECT_EQ(settings.language, expected) << line;
    }
}

TEST_F(LanguageSetting, AFileWithoutItKeepsItsLinesUntilOneIsChosen) {
    const std::string path = ini_with("buffersize1=2\r\n");
    tav::IniFile ini(path);
    tav::load_settings(ini, settings, screen, nullptr);
    tav::save_settings(ini, settings, screen, nullptr);
    // The language is still 0 and the file has no line for it, so saving adds none.
    EXPECT_EQ(tav_test::read_bytes(path).find("language1"), std::string::npos);

    settings.language = tav::kLanguageEnglish;
    tav::save_settings(ini, settings, screen, nullptr);
    // A new IniFile on the path checks what was stored, and the default of -1 differs from every
    // value a choice could have written.
    EXPECT_EQ(tav::IniFile(path).read_integer("option", "language1", -1), 2);
    // Back to the desktop's language: the line stays and says so.
    settings.language = tav::kLanguageAsDesktop;
    tav::save_settings(ini, settings, screen, nullptr);
    EXPECT_EQ(tav::IniFile(path).read_integer("option", "language1", -1), 0);
}

}  // namespace
