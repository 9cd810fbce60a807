// The built program chooses its language from the desktop's locale and its setting; its files
// stay the same in every language.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "helpers/program.h"
#include "helpers/support.h"

namespace fs = std::filesystem;

namespace {

using tav_test::Outcome;

// Runs the built program under chosen locale variables and compares its messages, exit status and
// files across languages. A Locale goes to run_in(), which sets the environment for one run and
// then puts a neutral locale back. Most texts come from a data set that names no program, so the
// run fails with one known message in either language. The tests cover the choice by locale, the
// setting that overrides it, the command-line options, and files that must match byte for byte.
struct Locale {
    const char* lang;      // LANG
    const char* language;  // LANGUAGE, or nullptr
};

class LanguageProcessTest : public ::testing::Test, protected tav_test::ProgramFolder {
protected:
    // A run of data set 1 (which names no program) under the locale.
    Outcome run_in(const Locale& locale) { return run_in(locale, {"1"}); }
    Outcome run_in(const Locale& locale, const std::vector<std::string>& arguments) {
        // LC_ALL and LC_MESSAGES take precedence over LANG, so either one left set would hide the
        // locale under test.
        unsetenv("LC_ALL");
        unsetenv("LC_MESSAGES");
        setenv("LANG", locale.lang, 1);
        // Without a value the variable is removed, not left alone, since a LANGUAGE from the
        // surrounding desktop would outrank LANG.
        if (locale.language != nullptr)
            setenv("LANGUAGE", locale.language, 1);
        else
            unsetenv("LANGUAGE");
        Outcome outcome = run(arguments);
        unsetenv("LANGUAGE");
        // LANG keeps the value of the last run, but LC_ALL outranks it, so later tests in this
        // process get a fixed locale again.
        setenv("LC_ALL", "C.UTF-8", 1);
        return outcome;
    }
    // The value goes in as text: "1" is Japanese, "2" is English and "0" follows the desktop.
    void start_with_setting(const char* value) {
        write_ini(std::string(tav_test::kCurrentMarkers) + "[option]\r\nlanguage1=" + value +
                  "\r\n");
        write_records({record(1)});
    }
};

// The same error in both languages, so finding one of them shows which language was chosen.
constexpr char kJapanese[] = "実行ファイルが見つかりません。";
constexpr char kEnglish[] = "The program file cannot be found.";

TEST_F(LanguageProcessTest, TheDesktopsLanguageChooses) {
    // English locales give English, while C and POSIX give Japanese. LANGUAGE wins over LANG, and
    // its first entry counts: "ja:en" under en_US gives Japanese.
    struct Case {
        Locale locale;
        const char* message;
        const char* caption;
    } cases[] = {
        {{"en_US.UTF-8", nullptr}, kEnglish, "[Error]"},
        {{"en_GB.UTF-8", nullptr}, kEnglish, "[Error]"},
        {{"ja_JP.UTF-8", nullptr}, kJapanese, "[エラー]"},
        {{"C.UTF-8", nullptr}, kJapanese, "[エラー]"},
        {{"POSIX", nullptr}, kJapanese, "[エラー]"},
        {{"en_US.UTF-8", "ja:en"}, kJapanese, "[エラー]"},
        {{"ja_JP.UTF-8", "en"}, kEnglish, "[Error]"},
    };
    for (const Case& c : cases) {
        // Without TAV.INI and with just the markers in TAV.V there is no language setting, so the
        // locale alone decides.
        fs::remove(at("TAV.INI"));
        dir.file("TAV.V", tav_test::kCurrentMarkers);
        Outcome outcome = run_in(c.locale);
        const std::string label =
            std::string(c.locale.lang) + " " + (c.locale.language ? c.locale.language : "-");
        // The failure has the same exit status in every language.
        EXPECT_EQ(outcome.status, 1) << label;
        EXPECT_NE(outcome.messages.find(c.message), std::string::npos)
            << label << ": " << outcome.messages;
        EXPECT_NE(outcome.messages.find(c.caption), std::string::npos)
            << label << ": " << outcome.messages;
    }
}

TEST_F(LanguageProcessTest, TheSettingOverridesTheDesktop) {
    // The settings 1 and 2 are each paired with a desktop of the other language, so a setting that
    // was ignored would show the wrong text.
    start_with_setting("1");
    Outcome japanese = run_in({"en_US.UTF-8", nullptr});
    EXPECT_NE(japanese.messages.find(kJapanese), std::string::npos) << japanese.messages;
    start_with_setting("2");
    Outcome english = run_in({"ja_JP.UTF-8", nullptr});
    EXPECT_NE(english.messages.find(kEnglish), std::string::npos) << english.messages;
    start_with_setting("0");
    Outcome desktop = run_in({"ja_JP.UTF-8", nullptr});
    EXPECT_NE(desktop.messages.find(kJapanese), std::string::npos) << desktop.messages;
}

TEST_F(LanguageProcessTest, TheOptionsAnswerInTheDesktopsLanguage) {
    Outcome version = run_in({"en_US.UTF-8", nullptr}, {"--version"});
    EXPECT_EQ(version.status, 0);
    // rfind from position 0 accepts the text only at the very start, so nothing may be printed
    // before the version.
    EXPECT_EQ(version.messages.rfind("TAV 1.10\n", 0), 0u) << version.messages;
    Outcome help = run_in({"en_US.UTF-8", nullptr}, {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.messages.rfind("Usage: TAV [data set number | option]", 0), 0u) << help.messages;
    Outcome japanese = run_in({"ja_JP.UTF-8", nullptr}, {"--help"});
    EXPECT_NE(japanese.messages.find("使い方: TAV"), std::string::npos) << japanese.messages;
    Outcome wrong = run_in({"en_US.UTF-8", nullptr}, {"--bogus"});
    // A wrong option ends with 2, apart from the 1 of a run that fails.
    EXPECT_EQ(wrong.status, 2);
    EXPECT_NE(wrong.messages.find("For more, see TAV --help"), std::string::npos) << wrong.messages;
    EXPECT_NE(wrong.messages.find("The command-line argument is not valid"), std::string::npos)
        << wrong.messages;
    EXPECT_NE(wrong.messages.find("Unknown option: --bogus"), std::string::npos) << wrong.messages;
    EXPECT_FALSE(fs::exists(at("TAV.INI")));  // the options leave the files alone
}

TEST_F(LanguageProcessTest, TheFilesAreTheSameInEveryLanguage) {
    std::vector<std::string> ini, dat;
    for (const Locale& locale : {Locale{"ja_JP.UTF-8", nullptr}, Locale{"en_US.UTF-8", nullptr}}) {
        // Both files must be built anew in each pass; otherwise the second pass could find the
        // files of the first and the comparison would prove nothing.
        fs::remove(at("TAV.INI"));
        fs::remove(at("TAV.DAT"));
        // The memo's second byte, \x5C, is also the ASCII backslash, so handling the text as
        // single bytes or converting it by locale could damage it. The value has to reach TAV.INI
        // unchanged.
        dir.file("TAV.V", std::string(tav_test::kCurrentMarkers) +
                              "[color]\r\nvp1=clRed\r\n[memo]\r\nnote=\x95\x5C\x8E\xA6\r\n");
        run_in(locale);
        ini.push_back(tav_test::read_bytes(at("TAV.INI")));
        dat.push_back(tav_test::read_bytes(at("TAV.DAT")));
    }
    // Two empty files would compare equal, so the content is checked first.
    EXPECT_FALSE(ini[0].empty());
    EXPECT_EQ(ini[0], ini[1]);
    EXPECT_NE(ini[1].find("note=\x95\x5C\x8E\xA6\r\n"), std::string::npos);  // code page 932
    EXPECT_EQ(dat[0].size(), dat[1].size());
    EXPECT_EQ(dat[0], dat[1]);
}

}  // namespace
