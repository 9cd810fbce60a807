/*
 * Turns the program's arguments into one CommandLineOptions value and builds the texts that
 * explain the command line. parse_command_line splits the arguments at the first "--", looks for
 * help, then hands over to parse_resume, and only then sorts out the remaining forms; a refusal
 * comes back as an Invalid action with its text, not as an exception. A data-set number travels as
 * the string that was typed: parsing doesn't check its digits, so a caller still has to put it
 * through data_set_number and compare it with the stored count. The text functions at the end
 * share version_number, command_name and the escaping in from_utf8.
 */
#include "app/shell/command_line_options.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdint>
#include <optional>
#include <string_view>

#include "app/core/output.h"
#include "app/core/version.h"
#include "app/shell/build_info.h"

namespace tav {

namespace {

// An argument named in a message: as the user typed it, escaped as the terminal output is.
QString from_utf8(std::string_view text) { return QString::fromStdString(shown_escaped(text)); }

// The minor number is padded to two digits, so major 1 with minor 5 reads "1.05" and can't be
// confused with "1.50".
QString version_number() {
    return QString::number(kVersionMajor) + "." + QString::asprintf("%.2d", kVersionMinor);
}

CommandLineOptions invalid(const QString& error) {
    CommandLineOptions options;
    options.action = CommandLineOptions::Action::Invalid;
    options.error = error;
    return options;
}

// Leaves resume and new_files_only false; callers that need them set them on the returned value.
CommandLineOptions with(CommandLineOptions::Action action, std::string number = {}) {
    CommandLineOptions options;
    options.action = action;
    options.number = std::move(number);
    return options;
}

bool is_help(const std::string& argument) { return argument == "--help" || argument == "-h"; }
bool is_dry_run(const std::string& argument) { return argument == "--dry-run" || argument == "-n"; }

constexpr std::string_view kDryRunEquals = "--dry-run=";
constexpr std::string_view kEndOfOptions = "--";

// "-n" with its number in the same argument ("-n1", "-n$1F"). Other words after "-n" are no
// option of ours (the toolkit has "-nograb").
bool is_attached_dry_run(const std::string& argument) {
    // The length test comes first: it keeps a bare "-n" out and makes argument[2] a valid index.
    // "-n$1F" passes on the "$", "-nograb" fails on the "o".
    return argument.size() > 2 && argument.starts_with("-n") &&
           (std::isdigit(static_cast<unsigned char>(argument[2])) != 0 || argument[2] == '$');
}

// An argument that start-up reads itself; anything else with one dash is left alone, so the
// windows still receive the toolkit's own options.
bool is_own_option(const std::string& argument) {
    // Every word with two dashes counts as ours, known or not, so a misspelt "--lst" ends as an
    // unknown option instead of opening the windows.
    return (argument.starts_with("--") && argument != kEndOfOptions) || is_help(argument) ||
           is_dry_run(argument) || is_attached_dry_run(argument);
}

// A single argument that reads as an option rather than a data-set number ("-5" is a number
// with a sign, refused as such).
bool looks_like_option(const std::string& argument) {
    // A lone "-" also counts as an option, because the size test fails before argument[1] is read.
    return argument.starts_with('-') &&
           !(argument.size() > 1 && std::isdigit(static_cast<unsigned char>(argument[1])) != 0);
}

const char kOptionsList[] =
    "--help, -h, --version, --list, --dry-run N, -n N, --resume N, --watch N, --watch-new N, --";

// Both values go into one arg call, which replaces the markers in a single pass; a "%2" inside the
// typed argument therefore stays as typed.
CommandLineOptions unknown_option(const std::string& argument) {
    return invalid(
        QCoreApplication::translate("CommandLine", "不明なオプションです: %1\n使えるオプション: %2")
            .arg(from_utf8(argument), QString::fromLatin1(kOptionsList)));
}

CommandLineOptions missing_number(const std::string& option) {
    return invalid(QCoreApplication::translate("CommandLine", "%1 にはデータセット番号が必要です")
                       .arg(from_utf8(option)));
}

constexpr std::string_view kResume = "--resume";
constexpr std::string_view kResumeEquals = "--resume=";

bool is_resume(const std::string& argument) {
    return argument == kResume || argument.starts_with(kResumeEquals);
}

// "--resume N" or "--resume=N", alone or with "--dry-run" or "-n" before or after it; nothing
// when no option (an argument before "--") is --resume.
std::optional<CommandLineOptions> parse_resume(const std::vector<std::string>& arguments,
                                               const std::vector<std::string>& operands) {
    // Only the first --resume is taken. A second one stays in rest and is reported below as an
    // extra argument.
    const auto at = std::find_if(arguments.begin(), arguments.end(), is_resume);
    if (at == arguments.end()) return std::nullopt;
    std::vector<std::string> rest(arguments.begin(), at);
    std::string number;
    if (at->starts_with(kResumeEquals)) {
        number = at->substr(kResumeEquals.size());
        rest.insert(rest.end(), at + 1, arguments.end());
    } else if (at + 1 != arguments.end() && !is_own_option(*(at + 1))) {
        // The next word becomes the number unless it is an option of ours: "--resume -n 3" is a
        // missing number, while "--resume -5" takes "-5", which data_set_number refuses later.
        number = *(at + 1);
        rest.insert(rest.end(), at + 2, arguments.end());
    }
    if (number.empty())
        return invalid(
            QCoreApplication::translate("CommandLine", "%1 にはデータセット番号が必要です")
                .arg(QString::fromLatin1(kResume.data(), kResume.size())));
    CommandLineOptions options = with(CommandLineOptions::Action::Run, number);
    options.resume = true;
    // One dry-run word is accepted, and only at the front of what is left. "-n --resume 3" and
    // "--resume 3 -n" both leave just "-n" here; "-n 3 --resume 3" leaves "-n" and "3", so "3" is
    // reported as extra.
    if (!rest.empty() && is_dry_run(rest.front())) {
        options.action = CommandLineOptions::Action::DryRun;
        rest.erase(rest.begin());
    }
    // Words after "--" join only now, behind the dry-run test, so that a "-n" among them is an
    // extra argument and not an option.
    rest.insert(rest.end(), operands.begin(), operands.end());
    if (!rest.empty())
        return invalid(
            QCoreApplication::translate(
                "CommandLine", "余分な引数があります: %1\n%2 と一緒に使えるのは %3 だけです")
                .arg(from_utf8(rest.front()), QString::fromLatin1(kResume.data(), kResume.size()),
                     QStringLiteral("--dry-run, -n")));
    return options;
}

}  // namespace

// The order of the steps decides mixed command lines: help wins over everything else before "--",
// even over a wrong option beside it, and --resume is handled before the rule that allows one
// option only, since it may be paired with a dry run.
CommandLineOptions parse_command_line(const std::vector<std::string>& arguments) {
    using Action = CommandLineOptions::Action;
    const auto end_of_options = std::find(arguments.begin(), arguments.end(), kEndOfOptions);
    const bool ended = end_of_options != arguments.end();
    const std::vector<std::string> options(arguments.begin(), end_of_options);
    // The "--" itself belongs to neither list. Without one, end_of_options is already the end, and
    // adding 1 to it would be invalid.
    std::vector<std::string> operands(ended ? end_of_options + 1 : arguments.end(),
                                      arguments.end());
    for (const std::string& argument : options)
        if (is_help(argument)) return with(Action::Help);
    if (std::optional<CommandLineOptions> resume = parse_resume(options, operands)) return *resume;

    if (std::none_of(options.begin(), options.end(), is_own_option)) {
        if (!ended) {
            // As always: exactly one argument runs that data set, anything else opens the
            // windows (the toolkit reads its own options, such as -platform).
            if (arguments.size() != 1) return with(Action::Windows);
            // "-x" alone is refused here, whereas "-5" goes on as a run and fails as a wrong
            // number.
            if (looks_like_option(arguments.front())) return unknown_option(arguments.front());
            return with(Action::Run, arguments.front());
        }
        // With "--" present, the words before it aren't left to the toolkit: since none of them is
        // an option of ours, the first is refused.
        if (!options.empty()) return unknown_option(options.front());
        if (operands.empty()) return with(Action::Windows);
        if (operands.size() == 1) return with(Action::Run, operands.front());
        // operands[0] would have been the number, so the second word is the first surplus one.
        return invalid(QCoreApplication::translate("CommandLine", "余分な引数があります: %1")
                           .arg(from_utf8(operands[1])));
    }

    const std::string& first = options.front();
    // The comparison is by text, so a repeated option passes this loop: in "--list --list" the
    // second word becomes an operand, and alone reports it.
    for (const std::string& argument : options)
        if (is_own_option(argument) && argument != first)
            return invalid(QCoreApplication::translate("CommandLine",
                                                       "オプションは先頭に一つだけ指定します: %1")
                               .arg(from_utf8(argument)));
    if (!is_own_option(first)) return unknown_option(first);
    // What follows the option: its own operand for -n N, then nothing more.
    operands.insert(operands.begin(), options.begin() + 1, options.end());
    // Captures operands by reference and sees them as they are at the call. A branch that takes
    // its number from operands must erase it first, or the number itself would be refused as
    // extra.
    auto alone = [&](Action action, std::string number = {}) {
        if (!operands.empty())
            return invalid(QCoreApplication::translate(
                               "CommandLine", "余分な引数があります: %1\n%2 はそれだけで指定します")
                               .arg(from_utf8(operands.front()), from_utf8(first)));
        return with(action, std::move(number));
    };
    if (first == "--version") return alone(Action::Version);
    if (first == "--list") return alone(Action::List);
    if (first.starts_with(kDryRunEquals)) {
        std::string number = first.substr(kDryRunEquals.size());
        if (number.empty()) return missing_number("--dry-run");
        return alone(Action::DryRun, number);
    }
    // Drops the two characters of "-n": "-n$1F" gives "$1F".
    if (is_attached_dry_run(first)) return alone(Action::DryRun, first.substr(2));
    // "--watch-new=3" also starts with "--watch", but the character after that is "-" and not "=",
    // so the first pass skips it and the second takes "3".
    for (std::string_view watch : {std::string_view("--watch"), std::string_view("--watch-new")}) {
        std::string number;
        if (first == watch) {
            if (operands.empty()) return missing_number(first);
            number = operands.front();
            operands.erase(operands.begin());
        } else if (first.size() > watch.size() && first.starts_with(watch) &&
                   first[watch.size()] == '=') {
            number = first.substr(watch.size() + 1);
            if (number.empty()) return missing_number(std::string(watch));
        } else {
            continue;
        }
        CommandLineOptions watching = alone(Action::Watch, number);
        // Set on an Invalid result as well, where action still decides what happens.
        watching.new_files_only = watch == "--watch-new";
        return watching;
    }
    if (is_dry_run(first)) {
        if (operands.empty()) return missing_number(first);
        // operands already includes the words after "--", so "-n -- 3" gives the same number as
        // "-n 3".
        std::string number = operands.front();
        operands.erase(operands.begin());
        return alone(Action::DryRun, number);
    }
    return unknown_option(first);
}

// Zero is accepted, as are numbers above the stored count; the range is the caller's to check.
// Leading zeros count towards the eight digits, so "000000001" is refused.
std::optional<int32_t> data_set_number(std::string_view text) {
    const bool hex = text.starts_with('$');
    const std::string_view digits = hex ? text.substr(1) : text;
    if (digits.empty() || digits.size() > 8) return std::nullopt;
    // Checking each character first matters because stoll alone would accept a blank, a sign or
    // "0x". The cast keeps bytes above 127 from reaching isdigit as negative values, which is
    // undefined.
    for (char c : digits)
        if (hex ? std::isxdigit(static_cast<unsigned char>(c)) == 0
                : std::isdigit(static_cast<unsigned char>(c)) == 0)
            return std::nullopt;
    // Eight digits always fit in long long, so stoll can't throw here. "$7FFFFFFF" is the largest
    // value returned; "$80000000" is 2147483648 and is refused.
    const long long value = std::stoll(std::string(digits), nullptr, hex ? 16 : 10);
    if (value > INT32_MAX) return std::nullopt;
    return static_cast<int32_t>(value);
}

// Works before the application object exists too: arguments() needs one, so without it the
// fallback name is used.
QString command_name() {
    // As the user typed it: the installed command is the link "tav" to the program TAV.
    const QString called = QCoreApplication::instance() != nullptr
                               ? QFileInfo(QCoreApplication::arguments().value(0)).fileName()
                               : QString();
    return called.isEmpty() ? QStringLiteral("TAV") : called;
}

// The numbering of the markers follows the arg call, not the text: %2, the command, comes first in
// the usage, and %1, the report address, last.
QString usage_text() {
    return QCoreApplication::translate(
               "CommandLine",
               "使い方: %2 [データセット番号 | オプション]\n"
               "\n"
               "  （引数なし）          ウィンドウを開きます\n"
               "  N                     データセット N をウィンドウなしで実行して終了します\n"
               "  -n N, --dry-run N     データセット N "
               "が起動するものを表示します（何も起動しません）\n"
               "                        一行に一ファイル、シェルの書き方で引用した引数、\n"
               "                        起動しないものは # の行、最後に件数（sh で実行できます）\n"
               "  --resume N            データセット N を、TAV.LOG にある最後の実行とその再実行で\n"
               "                        正常終了しなかったファイルについてだけ実行します\n"
               "  --resume N -n         その再実行が起動するものを表示します\n"
               "  --watch N             データセット N を実行し、そのあと対象のフォルダを監視して\n"
               "                        届いたファイルごとに起動します（Ctrl-C で終わります）\n"
               "  --watch-new N         今あるファイルは起動せず、これから届くものだけ起動します\n"
               "  --list                保存されているデータセットの番号とタイトルを表示します\n"
               "  --version             バージョンを表示します\n"
               "  -h, --help            この説明を表示します\n"
               "  --                    オプションの終わり（続くのはデータセット番号）\n"
               "\n"
               "N は 10 進数、または $ に続く 16 進数です（符号や空白は付けません）。\n"
               "フォルダのないプログラム名は PATH のフォルダだけで探します（今のフォルダの\n"
               "プログラムは ./名前 と書きます）。起動したプログラムの標準入力は空です。\n"
               "標準エラーが端末のときは、メッセージ、結果と「続行しますか？」を端末に出します。\n"
               "実行ログはデータフォルダの TAV.LOG です（古いものは TAV.LOG.1 から TAV.LOG.5）。\n"
               "\n"
               "制限: コードページ 932 で書けない名前（〜、−、é、UTF-8 として正しくない名前）や\n"
               "\\ "
               "を含む名前のファイルはプログラムに渡せないため起動しません。数は結果の「対象外」に"
               "、\n"
               "名前は実行ログの # excluded の行とドライランの # の行に出ます。\n"
               "パスは 259 バイトまでです。\n"
               "\n"
               "終了状態:\n"
               "  0  実行が正常に終わった（「続行しますか？」に「いいえ」と答えたときも）\n"
               "  1  実行が拒否されたか失敗した、または出力を書き込めなかった\n"
               "  2  使い方の誤り（不明なオプション、誤ったデータセット番号）\n"
               "シグナルで止められた実行は、そのシグナルで終わります（シェルでは 128 + 番号）。\n"
               "\n"
               "不具合の報告先: %1\n")
        .arg(QString::fromUtf8(TAV_REPORT_ADDRESS), command_name());
}

QString version_line() {
    return QCoreApplication::translate("tav::VersionBox", "ＴＡＶ for WIN  Ver ") +
           version_number();
}

QString version_text() {
    return QStringLiteral("TAV ") + version_number() + QStringLiteral("\n") +
           QString::fromUtf8(TAV_COPYRIGHT) + QStringLiteral("\n") +
           QString::fromUtf8(TAV_LICENSE) + QStringLiteral("\n");
}

// A last below 1, negative values included, means nothing is stored; the single case avoids a
// range "1 to 1".
QString valid_numbers_text(int last) {
    if (last < 1)
        return QCoreApplication::translate("CommandLine", "保存されているデータセットがありません");
    if (last == 1)
        return QCoreApplication::translate("CommandLine", "有効なデータセット番号は 1 だけです");
    return QCoreApplication::translate("CommandLine", "有効なデータセット番号は 1 から %1 までです")
        .arg(last);
}

QString wrong_number_text(std::string_view argument, int last) {
    return QCoreApplication::translate("CommandLine", "誤ったデータセット番号です: %1")
               .arg(from_utf8(argument)) +
           QStringLiteral("\n") + valid_numbers_text(last);
}

// detail is joined on rather than passed through arg, so a "%1" in what the user typed isn't
// replaced by the command name.
QString invalid_command_line_text(const QString& detail) {
    QString text = QCoreApplication::translate("tav::Startup", "コマンドライン引数が不正です");
    if (!detail.isEmpty()) text += QStringLiteral("\n") + detail;
    return text + QStringLiteral("\n") +
           QCoreApplication::translate("CommandLine", "詳しくは %1 --help を見てください")
               .arg(command_name());
}

}  // namespace tav
