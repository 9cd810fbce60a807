// The command-line parser: which action each command line asks for, and what the texts say.
#include "app/shell/command_line_options.h"

#include <gtest/gtest.h>

namespace tav {
namespace {

using Action = CommandLineOptions::Action;

struct Case {
    const char* name;
    std::vector<std::string> arguments;
    Action action;
    std::string number;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class ParseCase : public testing::TestWithParam<Case> {};

TEST_P(ParseCase, GivesTheActionAndNumber) {
    const Case& c = GetParam();
    const CommandLineOptions options = parse_command_line(c.arguments);
    EXPECT_EQ(options.action, c.action);
    EXPECT_EQ(options.number, c.number);
    EXPECT_EQ(options.error.isEmpty(), c.action != Action::Invalid) << options.error.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    CommandLine, ParseCase,
    testing::Values(
        Case{"nothing", {}, Action::Windows, ""}, Case{"bare_number", {"3"}, Action::Run, "3"},
        // A bare argument keeps today's rules: the run reads it, signs and "$" included.
        Case{"bare_hex", {"$1F"}, Action::Run, "$1F"},
        Case{"bare_negative", {"-5"}, Action::Run, "-5"},
        Case{"bare_word", {"abc"}, Action::Run, "abc"},
        Case{"bare_single_dash_word", {"-x"}, Action::Run, "-x"},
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
}

TEST(CommandLineOptions, AMissingNumberNamesTheOption) {
    EXPECT_TRUE(parse_command_line({"-n"}).error.contains("-n"));
    EXPECT_TRUE(parse_command_line({"--dry-run"}).error.contains("--dry-run"));
}

TEST(CommandLineOptions, UsageNamesEveryOption) {
    const QString usage = usage_text();
    for (const char* option : {"--help", "-h", "--version", "--list", "--dry-run N", "-n N"})
        EXPECT_TRUE(usage.contains(option)) << option;
    EXPECT_TRUE(usage.endsWith('\n'));
}

TEST(CommandLineOptions, VersionLineIsTheVersionBoxLine) {
    EXPECT_EQ(version_line(), QString::fromUtf8("ＴＡＶ for WIN  Ver 1.10"));
}

TEST(CommandLineOptions, ValidNumbersNameTheRange) {
    EXPECT_TRUE(valid_numbers_text(20).contains("1"));
    EXPECT_TRUE(valid_numbers_text(20).contains("20"));
    EXPECT_NE(valid_numbers_text(1), valid_numbers_text(2));
    EXPECT_NE(valid_numbers_text(0), valid_numbers_text(1));
}

TEST(CommandLineOptions, InvalidTextKeepsTheEstablishedFirstLine) {
    const QString established = QString::fromUtf8("コマンドライン引数が不正です");
    EXPECT_EQ(invalid_command_line_text({}), established);
    EXPECT_EQ(invalid_command_line_text("detail"), established + "\ndetail");
}

}  // namespace
}  // namespace tav
