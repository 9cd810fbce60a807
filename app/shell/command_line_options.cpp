#include "app/shell/command_line_options.h"

#include <QCoreApplication>
#include <algorithm>
#include <optional>
#include <string_view>

namespace tav {

namespace {

constexpr int kMajorVersion = 1;
constexpr int kMinorVersion = 10;

QString from_utf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

CommandLineOptions invalid(const QString& error) {
    CommandLineOptions options;
    options.action = CommandLineOptions::Action::Invalid;
    options.error = error;
    return options;
}

CommandLineOptions with(CommandLineOptions::Action action, std::string number = {}) {
    CommandLineOptions options;
    options.action = action;
    options.number = std::move(number);
    return options;
}

bool is_long_option(const std::string& argument) { return argument.rfind("--", 0) == 0; }
bool is_help(const std::string& argument) { return argument == "--help" || argument == "-h"; }
bool is_dry_run(const std::string& argument) { return argument == "--dry-run" || argument == "-n"; }

// An argument that start-up reads itself; anything else with one dash is left alone, so the
// windows still receive the toolkit's own options.
bool is_own_option(const std::string& argument) {
    return is_long_option(argument) || is_help(argument) || is_dry_run(argument);
}

const char kOptionsList[] = "--help, -h, --version, --list, --dry-run N, -n N, --resume N";

constexpr std::string_view kResume = "--resume";
constexpr std::string_view kResumeEquals = "--resume=";

bool is_resume(const std::string& argument) {
    return argument == kResume || argument.starts_with(kResumeEquals);
}

// "--resume N" or "--resume=N", alone or with "--dry-run" or "-n" before or after it; nothing
// when no argument is --resume.
std::optional<CommandLineOptions> parse_resume(const std::vector<std::string>& arguments) {
    const auto at = std::find_if(arguments.begin(), arguments.end(), is_resume);
    if (at == arguments.end()) return std::nullopt;
    std::vector<std::string> rest(arguments.begin(), at);
    std::string number;
    if (at->starts_with(kResumeEquals)) {
        number = at->substr(kResumeEquals.size());
        rest.insert(rest.end(), at + 1, arguments.end());
    } else if (at + 1 != arguments.end() && !is_own_option(*(at + 1))) {
        number = *(at + 1);
        rest.insert(rest.end(), at + 2, arguments.end());
    }
    if (number.empty())
        return invalid(
            QCoreApplication::translate("CommandLine", "%1 にはデータセット番号が必要です")
                .arg(QString::fromLatin1(kResume.data(), kResume.size())));
    CommandLineOptions options = with(CommandLineOptions::Action::Run, number);
    options.resume = true;
    if (!rest.empty() && is_dry_run(rest.front())) {
        options.action = CommandLineOptions::Action::DryRun;
        rest.erase(rest.begin());
    }
    if (!rest.empty())
        return invalid(QCoreApplication::translate(
                           "CommandLine", "余分な引数があります: %1\n%2 と一緒に使えるのは %3 だけです")
                           .arg(from_utf8(rest.front()),
                                QString::fromLatin1(kResume.data(), kResume.size()),
                                QStringLiteral("--dry-run, -n")));
    return options;
}

}  // namespace

CommandLineOptions parse_command_line(const std::vector<std::string>& arguments) {
    using Action = CommandLineOptions::Action;
    for (const std::string& argument : arguments)
        if (is_help(argument)) return with(Action::Help);
    if (std::optional<CommandLineOptions> resume = parse_resume(arguments)) return *resume;

    bool any_option = false;
    for (const std::string& argument : arguments)
        any_option = any_option || is_own_option(argument);
    if (!any_option) {
        // As always: exactly one argument runs that data set, anything else opens the windows.
        if (arguments.size() == 1) return with(Action::Run, arguments.front());
        return with(Action::Windows);
    }

    const std::string& first = arguments.front();
    const bool alone = arguments.size() == 1;
    auto extra = [&](std::size_t used) {
        return invalid(QCoreApplication::translate(
                           "CommandLine", "余分な引数があります: %1\n%2 はそれだけで指定します")
                           .arg(from_utf8(arguments[used]), from_utf8(first)));
    };
    if (first == "--version") return alone ? with(Action::Version) : extra(1);
    if (first == "--list") return alone ? with(Action::List) : extra(1);
    if (first.rfind("--dry-run=", 0) == 0) {
        std::string number = first.substr(std::string("--dry-run=").size());
        if (number.empty())
            return invalid(
                QCoreApplication::translate("CommandLine", "%1 にはデータセット番号が必要です")
                    .arg(QStringLiteral("--dry-run")));
        return alone ? with(Action::DryRun, number) : extra(1);
    }
    if (is_dry_run(first)) {
        if (arguments.size() < 2)
            return invalid(
                QCoreApplication::translate("CommandLine", "%1 にはデータセット番号が必要です")
                    .arg(from_utf8(first)));
        return arguments.size() == 2 ? with(Action::DryRun, arguments[1]) : extra(2);
    }
    for (const std::string& argument : arguments)
        if (is_own_option(argument) && argument != first)
            return invalid(QCoreApplication::translate("CommandLine",
                                                       "オプションは先頭に一つだけ指定します: %1")
                               .arg(from_utf8(argument)));
    return invalid(
        QCoreApplication::translate("CommandLine", "不明なオプションです: %1\n使えるオプション: %2")
            .arg(from_utf8(first), QString::fromLatin1(kOptionsList)));
}

QString usage_text() {
    return QCoreApplication::translate(
        "CommandLine",
        "使い方: TAV [データセット番号 | オプション]\n"
        "\n"
        "  （引数なし）          ウィンドウを開きます\n"
        "  N                     データセット N を実行して終了します\n"
        "  -n N, --dry-run N     データセット N が起動するものを表示します（何も起動しません）\n"
        "                        一行に一ファイル、シェルの書き方で引用した引数、最後に件数\n"
        "  --resume N            データセット N を、TAV.LOG にある最後の実行とその再実行で\n"
        "                        正常終了しなかったファイルについてだけ実行します\n"
        "  --resume N -n         その再実行が起動するものを表示します\n"
        "  --list                保存されているデータセットの番号とタイトルを表示します\n"
        "  --version             バージョンを表示します\n"
        "  -h, --help            この説明を表示します\n"
        "\n"
        "N は 10 進数、または $ に続く 16 進数です。\n"
        "終了状態: 0 正常に終了、1 引数の誤り・拒否・失敗\n");
}

QString version_line() {
    return QCoreApplication::translate("tav::VersionBox", "ＴＡＶ for WIN  Ver ") +
           QString::number(kMajorVersion) + "." + QString::asprintf("%.2d", kMinorVersion);
}

QString valid_numbers_text(int last) {
    if (last < 1)
        return QCoreApplication::translate("CommandLine", "保存されているデータセットがありません");
    if (last == 1)
        return QCoreApplication::translate("CommandLine", "有効なデータセット番号は 1 だけです");
    return QCoreApplication::translate("CommandLine", "有効なデータセット番号は 1 から %1 までです")
        .arg(last);
}

QString invalid_command_line_text(const QString& detail) {
    QString text = QCoreApplication::translate("tav::Startup", "コマンドライン引数が不正です");
    if (!detail.isEmpty()) text += QStringLiteral("\n") + detail;
    return text;
}

}  // namespace tav
