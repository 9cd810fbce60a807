// The choice of the language on screen, and the translators that each language installs.
#include "app/core/language.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QLibraryInfo>
#include <ostream>
#include <string>

namespace {

using tav::Language;

struct DesktopCase {
    const char* name;
    QStringList ui_languages;
    Language expected;
};

void PrintTo(const DesktopCase& c, std::ostream* os) { *os << c.name; }

class DesktopLanguage : public testing::TestWithParam<DesktopCase> {};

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

TEST(ChosenLanguage, TheSettingFixesItOrFollowsTheDesktop) {
    const QStringList english{"en-US"}, japanese{"ja-JP"};
    EXPECT_EQ(tav::chosen_language(tav::kLanguageAsDesktop, english), Language::English);
    EXPECT_EQ(tav::chosen_language(tav::kLanguageAsDesktop, japanese), Language::Japanese);
    EXPECT_EQ(tav::chosen_language(tav::kLanguageJapanese, english), Language::Japanese);
    EXPECT_EQ(tav::chosen_language(tav::kLanguageEnglish, japanese), Language::English);
    EXPECT_EQ(tav::chosen_language(tav::kLanguageEnglish, {"C"}), Language::English);
    // A value of no meaning follows the desktop.
    EXPECT_EQ(tav::chosen_language(7, english), Language::English);
    EXPECT_EQ(tav::chosen_language(-1, {"C"}), Language::Japanese);
}

QString qt_cancel() { return QCoreApplication::translate("QPlatformTheme", "Cancel"); }
QString tav_text(const char* context, const char* source) {
    return QCoreApplication::translate(context, source);
}

TEST(Translations, JapaneseTranslatesQtsOwnTexts) {
    ASSERT_TRUE(QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + "/qtbase_ja.qm"))
        << "Qt's Japanese translations (qt6-translations-l10n) are needed";
    tav::Translations translations;
    ASSERT_TRUE(translations.apply(Language::Japanese));
    EXPECT_TRUE(translations.qt_texts_translated());
    EXPECT_EQ(qt_cancel(), QString::fromUtf8("キャンセル"));
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "File &name:"),
              QString::fromUtf8("ファイル名(&N):"));
}

TEST(Translations, EnglishTranslatesTavsTextsAndLeavesQtsOwn) {
    tav::Translations translations;
    ASSERT_TRUE(translations.apply(Language::English));
    EXPECT_EQ(qt_cancel(), "Cancel");
    EXPECT_EQ(tav_text("tav::Startup", "データファイルが見つかりません"),
              "The data file cannot be found");
}

TEST(Translations, ASecondChoiceReplacesTheFirst) {
    tav::Translations translations;
    ASSERT_TRUE(translations.apply(Language::Japanese));
    ASSERT_TRUE(translations.apply(Language::English));
    EXPECT_EQ(qt_cancel(), "Cancel");
    ASSERT_TRUE(translations.apply(Language::Japanese));
    EXPECT_EQ(tav_text("tav::Startup", "データファイルが見つかりません"),
              QString::fromUtf8("データファイルが見つかりません"));
    EXPECT_EQ(qt_cancel(), QString::fromUtf8("キャンセル"));
}

TEST(Translations, EndingRemovesThem) {
    {
        tav::Translations translations;
        ASSERT_TRUE(translations.apply(Language::Japanese));
    }
    EXPECT_EQ(qt_cancel(), "Cancel");
}

}  // namespace
