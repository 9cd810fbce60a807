// The command-line parser: which action each command line asks for, and what the texts say.
#include "app/shell/command_line_options.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace tav {
namespace {

using Action = CommandLineOptions::Action;

// One command line and what it must give. The number is the text as typed, neither converted nor
// checked for range, so "$1F" and "abc" both pass through; it is empty for an action without a
// number and for an invalid line.
struct Case {
    const char* name;
    std::vector<std::string> arguments;
    Action action;
    std::string number;
};

// gtest finds this by argument-dependent lookup and prints the case's name in a failure instead of
// the bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class ParseCase : public testing::TestWithParam<Case> {};

TEST_P(ParseCase, GivesTheActionAndNumber) {
    const Case& c = GetParam();
    const CommandLineOptions options = parse_command_line(c.arguments);
    EXPECT_EQ(options.action, c.action);
    EXPECT_EQ(options.number, c.number);
    // Ties the message to the action in both directions: an invalid line must have an error text,
    // and a valid one must have none.
    EXPECT_EQ(options.error.isEmpty(), c.action != Action::Invalid) << options.error.toStdString();
}

// The last argument makes each case's name part of its test's name, so names must be unique and
// hold only letters, digits and underscores. The cases come in pairs that mark a border: "-5" is a
// number to run but "-x" an unknown option, and "-n" needs a number unless it follows "--", where
// it is itself the number.
INSTANTIATE_TEST_SUITE_P(
    CommandLine, ParseCase,
    testing::Values(
        Case{"nothing", {}, Action::Windows, ""}, Case{"bare_number", {"3"}, Action::Run, "3"},
        // A bare argument is a data-set number for the run to judge, unless it is an option.
        Case{"bare_hex", {"$1F"}, Action::Run, "$1F"},
        Case{"bare_negative", {"-5"}, Action::Run, "-5"},
        Case{"bare_word", {"abc"}, Action::Run, "abc"},
        Case{"bare_single_dash_word", {"-x"}, Action::Invalid, ""},
        Case{"bare_v", {"-v"}, Action::Invalid, ""}, Case{"bare_V", {"-V"}, Action::Invalid, ""},
        Case{"bare_dash", {"-"}, Action::Invalid, ""},
        Case{"end_of_options", {"--", "3"}, Action::Run, "3"},
        Case{"end_of_options_dash_number", {"--", "-n"}, Action::Run, "-n"},
        Case{"end_of_options_alone", {"--"}, Action::Windows, ""},
        Case{"end_of_options_two", {"--", "1", "2"}, Action::Invalid, ""},
        Case{"dry_run_end_of_options", {"-n", "--", "4"}, Action::DryRun, "4"},
        Case{"dry_run_then_end_extra", {"-n", "4", "--", "5"}, Action::Invalid, ""},
        Case{"unknown_before_end", {"-x", "--", "3"}, Action::Invalid, ""},
        Case{"n_attached", {"-n1"}, Action::DryRun, "1"},
        Case{"n_attached_hex", {"-n$1F"}, Action::DryRun, "$1F"},
        Case{"n_attached_extra", {"-n1", "2"}, Action::Invalid, ""},
        Case{"help_after_end_is_a_number", {"--", "--help"}, Action::Run, "--help"},
        // Several arguments that are no options of ours open the windows, as always (the
        // toolkit reads its own, such as -platform).
        Case{"toolkit_options", {"-platform", "offscreen"}, Action::Windows, ""},
        Case{"two_numbers", {"1", "2"}, Action::Windows, ""},
        Case{"help", {"--help"}, Action::Help, ""}, Case{"h", {"-h"}, Action::Help, ""},
        Case{"help_wins", {"--dry-run", "3", "--help"}, Action::Help, ""},
        Case{"version", {"--version"}, Action::Version, ""},
        Case{"list", {"--list"}, Action::List, ""},
        Case{"dry_run", {"--dry-run", "3"}, Action::DryRun, "3"},
        Case{"dry_run_equals", {"--dry-run=12"}, Action::DryRun, "12"},
        Case{"n", {"-n", "7"}, Action::DryRun, "7"},
        Case{"dry_run_without_number", {"--dry-run"}, Action::Invalid, ""},
        Case{"dry_run_equals_empty", {"--dry-run="}, Action::Invalid, ""},
        Case{"n_without_number", {"-n"}, Action::Invalid, ""},
        Case{"dry_run_extra", {"-n", "3", "4"}, Action::Invalid, ""},
        Case{"version_extra", {"--version", "x"}, Action::Invalid, ""},
        Case{"list_extra", {"--list", "--version"}, Action::Invalid, ""},
        Case{"unknown_long", {"--bogus"}, Action::Invalid, ""},
        Case{"number_then_option", {"3", "--list"}, Action::Invalid, ""}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(CommandLineOptions, AnUnknownOptionIsNamedWithTheValidOnes) {
    const QString error = parse_command_line({"--bogus"}).error;
    EXPECT_TRUE(error.contains("--bogus"));
    for (const char* option : {"--help", "--version", "--list", "--dry-run", "-n"})
        EXPECT_TRUE(error.contains(option)) << option;
    EXPECT_TRUE(parse_command_line({"-x"}).error.contains("-x"));
}

TEST(CommandLineOptions, AMissingNumberNamesTheOption) {
    EXPECT_TRUE(parse_command_line({"-n"}).error.contains("-n"));
    EXPECT_TRUE(parse_command_line({"--dry-run"}).error.contains("--dry-run"));
}

TEST(CommandLineOptions, UsageNamesEveryOption) {
    const QString usage = usage_text();
    // The options that take a number are looked up together with their N, so a usage text that
    // drops the placeholder fails.
    for (const char* option : {"--help", "-h", "--version", "--list", "--dry-run N", "-n N"})
        EXPECT_TRUE(usage.contains(option)) << option;
    EXPECT_TRUE(usage.endsWith('\n'));
    // Where to report faults, and every exit status.
    EXPECT_TRUE(usage.contains(QString::fromUtf8("不具合の報告先: "))) << usage.toStdString();
    // The two spaces on each side match the status as a column of its own; a bare digit could be
    // found anywhere in the text.
    for (const char* status : {"  0  ", "  1  ", "  2  "}) EXPECT_TRUE(usage.contains(status));
}

TEST(CommandLineOptions, VersionLineIsTheVersionBoxLine) {
    EXPECT_EQ(version_line(), QString::fromUtf8("ＴＡＶ for WIN  Ver 1.10"));
}

TEST(CommandLineOptions, VersionTextNamesProgramVersionCopyrightAndLicence) {
    const QStringList lines = version_text().split('\n');
    // Three lines give four parts, since the text ends with a line feed and split leaves an empty
    // part after it. ASSERT guards the indexes below.
    ASSERT_EQ(lines.size(), 4) << version_text().toStdString();
    EXPECT_EQ(lines[0], "TAV 1.10");
    EXPECT_TRUE(lines[1].startsWith("Copyright (C) ")) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].startsWith("License")) << lines[2].toStdString();
    EXPECT_EQ(lines[3], "");
}

TEST(CommandLineOptions, ValidNumbersNameTheRange) {
    EXPECT_TRUE(valid_numbers_text(20).contains("1"));
    EXPECT_TRUE(valid_numbers_text(20).contains("20"));
    // No data set, one and several each need a wording of their own: 1 must differ from both 2 and
    // 0.
    EXPECT_NE(valid_numbers_text(1), valid_numbers_text(2));
    EXPECT_NE(valid_numbers_text(0), valid_numbers_text(1));
}

TEST(CommandLineOptions, InvalidTextKeepsTheEstablishedFirstLineAndPointsToTheHelp) {
    const QString established = QString::fromUtf8("コマンドライン引数が不正です");
    const QString more = QString::fromUtf8("詳しくは TAV --help を見てください");
    // Without a detail the text has two lines and no blank one between them; with a detail, that
    // stands in the middle.
    EXPECT_EQ(invalid_command_line_text({}), established + "\n" + more);
    EXPECT_EQ(invalid_command_line_text("detail"), established + "\ndetail\n" + more);
}

TEST(CommandLineOptions, DataSetNumbersAreDigitsOrDollarAndHexOnly) {
    // An empty optional means the text is refused. "$1F" is 1 x 16 + 15 = 31 in either case of the
    // letter, and "020" is decimal 20, not octal. Signs and white space are refused even where a
    // usual conversion would skip them. Eight digits are accepted and nine are not, although
    // 999999999 would still fit in an int32_t.
    const struct {
        const char* text;
        std::optional<int32_t> number;
    } cases[] = {{"1", 1},
                 {"020", 20},
                 {"$1F", 31},
                 {"$1f", 31},
                 {" 1", {}},
                 {"1 ", {}},
                 {"+1", {}},
                 {"-1", {}},
                 {"", {}},
                 {"$", {}},
                 {"1x", {}},
                 {"$G", {}},
                 {"99999999", 99999999},
                 {"999999999", {}},
                 {"\t1", {}},
                 {"$-1", {}}};
    // Comparing the optionals checks presence and value at once, so a refused text that came back
    // as 0 would fail too.
    for (const auto& c : cases) EXPECT_EQ(data_set_number(c.text), c.number) << c.text;
}

}  // namespace
}  // namespace tav
