// Every option of the command line through the built program, as a process: status, standard
// output and error, TAV.INI left as it was, also while a first instance runs; and the progress
// line of a command-line run, on a terminal only.
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/shell/instance_lock.h"
#include "app/store/dataset.h"
#include "helpers/program.h"
#include "helpers/support.h"
#include "platform/platform.h"

namespace {

using tav_test::kCurrentMarkers;

struct Result {
    int status = -1;
    std::string out, err;  // UTF-8
};

class CommandLine : public testing::Test {
protected:
    void SetUp() override {
        for (const char* name : tav_test::kProgramFiles)
            std::filesystem::copy_file(std::filesystem::path(TAV_PROGRAM_DIR) / name,
                                       std::filesystem::path(prog.path()) / name);
        env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("TMPDIR", QString::fromStdString(tmp.path()));
        env.insert("XDG_RUNTIME_DIR", QString::fromStdString(tmp.path()));
        env.insert("RECORDER_LOG", QString::fromStdString(log()));
    }
    void TearDown() override {
        if (first.state() != QProcess::NotRunning) {
            first.kill();
            first.waitForFinished();
        }
    }
    std::string log() const { return tmp.path_of("recorder.log"); }

    // Three data sets; 2 starts the recording program for the .txt files of in/.
    void stored_data_sets() {
        prog.file("TAV.INI", std::string(kCurrentMarkers) + "[option]\r\nmax_datanum1=3\r\n");
        std::vector<tav::DataSetRecord> records;
        for (int16_t n = 1; n <= 3; ++n) {
            tav::DataSetRecord r = tav_test::ProgramFolder::record(n);
            tav::set_field_text(r.title,
                                platform::cp932(n == 2 ? "変換 two" : "set " + std::to_string(n)));
            records.push_back(r);
        }
        records[1] = tav_test::ProgramFolder::recorder_set(2, prog.path() + "/in/*.txt");
        tav::set_field_text(records[1].title, platform::cp932("変換 two"));
        tav::set_field_text(records[1].cmd_before, "-x \"a b\"");
        std::string bytes;
        for (const auto& r : records) bytes.append(reinterpret_cast<const char*>(&r), sizeof r);
        prog.file("TAV.DAT", bytes);
        prog.file("in/plain.txt", "x");
        prog.file("in/it's here.txt", "x");
    }

    // Data sets as given, 1 to records.size().
    void store(const std::vector<tav::DataSetRecord>& records) {
        prog.file("TAV.INI", std::string(kCurrentMarkers) + "[option]\r\nmax_datanum1=" +
                                 std::to_string(records.size()) + "\r\n");
        std::string bytes;
        for (const auto& r : records) bytes.append(reinterpret_cast<const char*>(&r), sizeof r);
        prog.file("TAV.DAT", bytes);
    }

    // input: written to the program's standard input, which is then closed. shell_output: the
    // program's standard output as this redirection of sh makes it (">/dev/full", ">&-").
    Result run(const QStringList& arguments, const QByteArray& input = {},
               const QString& shell_output = {}) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(QString::fromStdString(prog.path()));
        const QString program = QString::fromStdString(prog.path_of("TAV"));
        if (shell_output.isEmpty())
            p.start(program, arguments);
        else
            p.start("/bin/sh",
                    QStringList{"-c", "exec \"$0\" \"$@\" " + shell_output, program} + arguments);
        EXPECT_TRUE(p.waitForStarted());
        p.write(input);
        p.closeWriteChannel();
        EXPECT_TRUE(p.waitForFinished(20000));
        Result r;
        r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = p.readAllStandardOutput().toStdString();
        r.err = p.readAllStandardError().toStdString();
        return r;
    }

    struct Snapshot {
        std::string ini, dat;
        bool ini_present;
        timespec ini_changed{};
        bool operator==(const Snapshot& o) const {
            return ini == o.ini && dat == o.dat && ini_present == o.ini_present &&
                   ini_changed.tv_sec == o.ini_changed.tv_sec &&
                   ini_changed.tv_nsec == o.ini_changed.tv_nsec;
        }
    };
    Snapshot snapshot() const {
        Snapshot s;
        s.ini = tav_test::read_bytes(prog.path_of("TAV.INI"));
        s.dat = tav_test::read_bytes(prog.path_of("TAV.DAT"));
        struct stat st {};
        s.ini_present = stat(prog.path_of("TAV.INI").c_str(), &st) == 0;
        s.ini_changed = st.st_mtim;
        return s;
    }

    void start_first_instance() {
        first.setProcessEnvironment(env);
        first.setWorkingDirectory(QString::fromStdString(prog.path()));
        first.start(QString::fromStdString(prog.path_of("TAV")), {});
        ASSERT_TRUE(first.waitForStarted());
        const QString socket =
            QString::fromStdString(tmp.path_of(tav::instance_name(prog.path()) + ".sock"));
        QDeadlineTimer bound(20000);
        while (!QFile::exists(socket) && first.state() == QProcess::Running && !bound.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        ASSERT_EQ(first.state(), QProcess::Running) << first.readAllStandardError().toStdString();
        ASSERT_TRUE(QFile::exists(socket));
    }

    tav_test::TempDir prog, tmp;
    QProcessEnvironment env;
    QProcess first;
};

TEST_F(CommandLine, HelpPrintsTheUsageAndTouchesNoFile) {
    for (const char* option : {"--help", "-h"}) {
        const Result r = run({option});
        EXPECT_EQ(r.status, 0) << option;
        EXPECT_EQ(r.err, "") << option;
        for (const char* named : {"--dry-run N", "-n N", "--list", "--version", "-h, --help"})
            EXPECT_NE(r.out.find(named), std::string::npos) << named;
    }
    // Not even a first start: neither TAV.INI nor TAV.DAT is made.
    EXPECT_FALSE(std::filesystem::exists(prog.path_of("TAV.INI")));
    EXPECT_FALSE(std::filesystem::exists(prog.path_of("TAV.DAT")));
    EXPECT_TRUE(std::filesystem::exists(prog.path_of("TAV.V")));
}

TEST_F(CommandLine, VersionPrintsNameVersionCopyrightAndLicence) {
    const Result r = run({"--version"});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.out.starts_with("TAV 1.10\nCopyright (C) ")) << r.out;
    EXPECT_NE(r.out.find("\nLicense"), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "");
}

TEST_F(CommandLine, ListPrintsNumberAndTitleOfEveryStoredDataSet) {
    stored_data_sets();
    const Snapshot before = snapshot();
    const Result r = run({"--list"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "1\tset 1\n2\t変換 two\n3\tset 3\n");
    EXPECT_TRUE(snapshot() == before) << "TAV.INI or TAV.DAT changed";

    // A title with a line break or an escape sequence keeps its one line.
    std::string bytes = tav_test::read_bytes(prog.path_of("TAV.DAT"));
    tav::DataSetRecord third{};
    std::memcpy(&third, bytes.data() + 2 * sizeof third, sizeof third);
    tav::set_field_text(third.title, "a\nb\x1b[2Jc");
    bytes.replace(2 * sizeof third, sizeof third, reinterpret_cast<const char*>(&third),
                  sizeof third);
    prog.file("TAV.DAT", bytes);
    EXPECT_EQ(run({"--list"}).out, "1\tset 1\n2\t変換 two\n3\ta\\nb\\x1b[2Jc\n");
}

TEST_F(CommandLine, DryRunPrintsTheQuotedArgumentsAndTheCountAndStartsNothing) {
    stored_data_sets();
    const Snapshot before = snapshot();
    const std::string recorder = TAV_RECORDER_PATH;
    const std::string plain = prog.path() + "/in/plain.txt";
    const std::string quoted = "'" + prog.path() + "/in/it'\\''s here.txt'";
    for (const QStringList& arguments :
         {QStringList{"--dry-run", "2"}, QStringList{"-n", "2"}, QStringList{"--dry-run=2"}}) {
        const Result r = run(arguments);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        std::vector<std::string> lines;
        for (std::size_t at = 0, end; (end = r.out.find('\n', at)) != std::string::npos;
             at = end + 1)
            lines.push_back(r.out.substr(at, end - at));
        ASSERT_EQ(lines.size(), 3u) << r.out;
        std::sort(lines.begin(), lines.begin() + 2);  // directory order
        EXPECT_EQ(lines[0], recorder + " -x 'a b' " + quoted + " end")
            << arguments.join(' ').toStdString();
        EXPECT_EQ(lines[1], recorder + " -x 'a b' " + plain + " end");
        EXPECT_EQ(lines[2], "# ファイル数: 2 件");
    }
    EXPECT_FALSE(std::filesystem::exists(log())) << "the dry run started a program";
    EXPECT_TRUE(snapshot() == before) << "TAV.INI or TAV.DAT changed";

    // What the lines start is what the run starts.
    const Result dry = run({"-n", "2"});
    const std::string script = tmp.file("dry.sh", dry.out);
    QProcess sh;
    sh.setProcessEnvironment(env);
    sh.start("/bin/sh", {QString::fromStdString(script)});
    ASSERT_TRUE(sh.waitForFinished(20000));
    ASSERT_EQ(sh.exitCode(), 0);
    auto from_script = tav_test::read_recorder_log(log());
    std::filesystem::remove(log());
    EXPECT_EQ(run({"2"}).status, 0);
    // The started programs may still be writing when TAV has ended.
    auto from_run = tav_test::wait_for_recorder_log(log(), from_script.size());
    std::sort(from_script.begin(), from_script.end());
    std::sort(from_run.begin(), from_run.end());
    EXPECT_EQ(from_script, from_run);
    EXPECT_EQ(from_run.size(), 2u);
}

TEST_F(CommandLine, WrongArgumentsNameWhatIsValidAndEndWithStatusTwo) {
    stored_data_sets();
    const Snapshot before = snapshot();
    struct Case {
        QStringList arguments;
        std::vector<std::string> mentioned;
    };
    for (const Case& c : std::vector<Case>{{{"--dry-run", "4"}, {"1 から 3 まで"}},
                                           {{"-n", "x"}, {"1 から 3 まで"}},
                                           {{"-n"}, {"-n にはデータセット番号が必要です"}},
                                           {{"--bogus"}, {"--bogus", "--help", "--dry-run N"}},
                                           {{"--list", "2"}, {"余分な引数"}},
                                           {{"4"}, {"1 から 3 まで"}},
                                           {{"0"}, {"1 から 3 まで"}},
                                           {{"+1"}, {"1 から 3 まで"}},
                                           {{" 1"}, {"1 から 3 まで"}},
                                           {{"-n", " 1"}, {"1 から 3 まで"}},
                                           {{"-n+1"}, {"不明なオプションです: -n+1"}},
                                           {{"-x"}, {"不明なオプションです: -x"}},
                                           {{"-V"}, {"不明なオプションです: -V"}},
                                           {{"-"}, {"不明なオプションです: -"}},
                                           {{"--", "1", "2"}, {"余分な引数"}}}) {
        const Result r = run(c.arguments);
        const std::string name = c.arguments.join(' ').toStdString();
        EXPECT_EQ(r.status, 2) << name;
        EXPECT_NE(r.err.find("TAV --help"), std::string::npos) << name << r.err;
        EXPECT_EQ(r.out, "") << name;
        EXPECT_NE(r.err.find("コマンドライン引数が不正です"), std::string::npos) << name << r.err;
        for (const std::string& text : c.mentioned)
            EXPECT_NE(r.err.find(text), std::string::npos) << name << ": " << r.err;
    }
    EXPECT_FALSE(std::filesystem::exists(log()));
    EXPECT_TRUE(snapshot() == before);
}

// An argument that code page 932 cannot write is named as typed, its control characters
// escaped, and the rest of the message stays readable (no text decoded from the wrong bytes).
TEST_F(CommandLine, AnArgumentWithoutACodePage932FormIsNamedAsTyped) {
    stored_data_sets();
    struct Case {
        QStringList arguments;
        std::string named;
    };
    for (const Case& c :
         std::vector<Case>{{{"--list", "café"}, "余分な引数があります: café"},
                           {{"café"}, "誤ったデータセット番号です: café"},
                           {{"--dry-run", "é"}, "誤ったデータセット番号です: é"},
                           {{"--resume", "é"}, "誤ったデータセット番号です: é"},
                           {{"--bogus-é"}, "不明なオプションです: --bogus-é"},
                           {{"é\x01\n2"}, "誤ったデータセット番号です: é\\x01\\n2"}}) {
        const Result r = run(c.arguments);
        const std::string name = c.arguments.join(' ').toStdString();
        EXPECT_EQ(r.status, 2) << name;
        EXPECT_EQ(r.err.find("[エラー] コマンドライン引数が不正です\n"), 0u) << name << r.err;
        EXPECT_NE(r.err.find(c.named + "\n"), std::string::npos) << name << ": " << r.err;
        EXPECT_NE(r.err.find("詳しくは TAV --help を見てください\n"), std::string::npos) << r.err;
    }
}

// A count of data sets above the records in TAV.DAT gives the records there are (40000 used to
// wrap to none); TAV.INI stays as it was.
TEST_F(CommandLine, ACountAboveTheStoredRecordsGivesTheRecords) {
    for (const char* count : {"40000", "5"}) {
        SCOPED_TRACE(count);
        stored_data_sets();
        prog.file("TAV.INI",
                  std::string(kCurrentMarkers) + "[option]\r\nmax_datanum1=" + count + "\r\n");
        const Snapshot before = snapshot();
        const Result list = run({"--list"});
        EXPECT_EQ(list.status, 0) << list.err;
        EXPECT_EQ(list.out, "1\tset 1\n2\t変換 two\n3\tset 3\n");
        const Result beyond = run({"-n", "4"});
        EXPECT_EQ(beyond.status, 2);
        EXPECT_NE(beyond.err.find("有効なデータセット番号は 1 から 3 までです"), std::string::npos)
            << beyond.err;
        const Result last = run({"-n", "3"});
        EXPECT_EQ(last.status, 0) << last.err;
        EXPECT_TRUE(snapshot() == before);
    }
}

// A run and a dry run decide alike which numbers are valid: the settings' count of data sets,
// lowered to the records TAV.DAT holds. The last stored one is valid for both.
TEST_F(CommandLine, ARunAndADryRunAgreeOnTheValidNumbers) {
    stored_data_sets();
    std::string dat = tav_test::read_bytes(prog.path_of("TAV.DAT"));
    dat.resize(2 * sizeof(tav::DataSetRecord));  // the settings still count 3
    prog.file("TAV.DAT", dat);
    struct Case {
        QStringList arguments;
        int status;
        const char* mentioned;  // nullptr: nothing on standard error
    };
    for (const Case& c : std::vector<Case>{{{"3"}, 2, "1 から 2 まで"},
                                           {{"-n", "3"}, 2, "1 から 2 まで"},
                                           {{"4"}, 2, "1 から 2 まで"},
                                           {{"-n", "4"}, 2, "1 から 2 まで"},
                                           {{"-n", "2"}, 0, nullptr},
                                           {{"2"}, 0, nullptr}}) {
        const std::string name = c.arguments.join(' ').toStdString();
        const Result r = run(c.arguments);
        EXPECT_EQ(r.status, c.status) << name << ": " << r.err;
        if (c.mentioned != nullptr) {
            EXPECT_NE(r.err.find(c.mentioned), std::string::npos) << name << ": " << r.err;
        }
    }
}

TEST_F(CommandLine, SettingsOfAnotherLayoutAreLeftAsTheyAre) {
    stored_data_sets();
    for (const char* markers : {"[TAV]\r\nsysver=1\r\ntrgver=1\r\nprogver_h=1\r\nprogver_l=0\r\n",
                                "[TAV]\r\nsysver=2\r\n"}) {
        prog.file("TAV.INI", markers);
        const Snapshot before = snapshot();
        for (const QStringList& arguments : {QStringList{"--list"}, QStringList{"-n", "2"}}) {
            const Result r = run(arguments);
            EXPECT_EQ(r.status, 1) << markers;
            EXPECT_EQ(r.out, "");
            EXPECT_FALSE(r.err.empty());
        }
        EXPECT_TRUE(snapshot() == before) << "the settings were converted or changed";
    }
}

TEST_F(CommandLine, OptionsWorkWhileAFirstInstanceRuns) {
    stored_data_sets();
    start_first_instance();
    const Snapshot before = snapshot();
    EXPECT_TRUE(run({"--version"}).out.starts_with("TAV 1.10\n"));
    EXPECT_EQ(run({"--help"}).status, 0);
    const Result list = run({"--list"});
    EXPECT_EQ(list.status, 0) << list.err;
    EXPECT_EQ(list.out, "1\tset 1\n2\t変換 two\n3\tset 3\n");
    const Result dry = run({"-n", "2"});
    EXPECT_EQ(dry.status, 0) << dry.err;
    EXPECT_NE(dry.out.find("# ファイル数: 2 件"), std::string::npos) << dry.out;
    EXPECT_TRUE(snapshot() == before);
    EXPECT_EQ(first.state(), QProcess::Running);
    // A bare number still meets the first instance and is refused, as always.
    EXPECT_EQ(run({"2"}).status, 1);
}

// Runs TAV 2 with standard error on a pseudo terminal; gives what the terminal received.
std::string run_on_terminal(const std::string& program, const std::string& folder,
                            const QProcessEnvironment& env) {
    int master = -1;
    const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid == 0) {
        for (const QString& key : env.keys())
            setenv(key.toLocal8Bit().constData(), env.value(key).toLocal8Bit().constData(), 1);
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 0);  // questions get no answer from a terminal: none are asked here
        if (chdir(folder.c_str()) != 0) _exit(126);
        execl(program.c_str(), program.c_str(), "2", static_cast<char*>(nullptr));
        _exit(127);
    }
    std::string seen;
    char buffer[512];
    for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;) seen.append(buffer, n);
    int status = 0;
    waitpid(pid, &status, 0);
    close(master);
    return seen;
}

// Runs TAV with the arguments on a pseudo terminal (standard input, output and error), answering
// each "(y/n) " with answer; gives what the terminal received and the exit status.
std::pair<std::string, int> run_answering_on_terminal(const std::string& program,
                                                      const std::string& folder,
                                                      const QProcessEnvironment& env,
                                                      const char* argument, const char* answer) {
    int master = -1;
    const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid == 0) {
        for (const QString& key : env.keys())
            setenv(key.toLocal8Bit().constData(), env.value(key).toLocal8Bit().constData(), 1);
        if (chdir(folder.c_str()) != 0) _exit(126);
        alarm(60);  // a box that waits for a click would hang the test
        execl(program.c_str(), program.c_str(), argument, static_cast<char*>(nullptr));
        _exit(127);
    }
    std::string seen;
    std::size_t answered = 0;
    char buffer[512];
    for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;) {
        seen.append(buffer, n);
        for (std::size_t at; (at = seen.find("(y/n) ", answered)) != std::string::npos;) {
            answered = at + 1;
            if (write(master, answer, std::strlen(answer)) < 0) break;
        }
    }
    int status = 0;
    waitpid(pid, &status, 0);
    close(master);
    return {seen, WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status)};
}

TEST_F(CommandLine, ARunOnATerminalSaysEverythingThereEvenWithADisplay) {
    stored_data_sets();
    std::string bytes = tav_test::read_bytes(prog.path_of("TAV.DAT"));
    tav::DataSetRecord asking{};
    std::memcpy(&asking, bytes.data() + sizeof asking, sizeof asking);
    asking.wait_type = 0;  // "続行しますか？" after each launch
    bytes.replace(sizeof asking, sizeof asking, reinterpret_cast<const char*>(&asking),
                  sizeof asking);
    prog.file("TAV.DAT", bytes);
    // A desktop session: a display that boxes would be shown on (none answers here).
    QProcessEnvironment desktop = env;
    desktop.remove("QT_QPA_PLATFORM");
    desktop.insert("DISPLAY", ":97");
    for (const char* answer : {"y\n", "n\n"}) {
        const auto [seen, status] =
            run_answering_on_terminal(prog.path_of("TAV"), prog.path(), desktop, "2", answer);
        EXPECT_EQ(status, 0) << seen;
        EXPECT_NE(seen.find("続行しますか？"), std::string::npos) << seen;
        // "y" goes on to the second file, "n" stops after the first; the summary says so.
        EXPECT_NE(seen.find("実行が終了しました。"), std::string::npos) << seen;
        EXPECT_NE(seen.find(answer[0] == 'y' ? "起動 2、" : "起動 1、"), std::string::npos) << seen;
    }
    const auto [wrong, status] =
        run_answering_on_terminal(prog.path_of("TAV"), prog.path(), desktop, "9", "");
    EXPECT_EQ(status, 2);
    EXPECT_NE(wrong.find("コマンドライン引数が不正です"), std::string::npos) << wrong;
    EXPECT_NE(wrong.find("1 から 3 まで"), std::string::npos) << wrong;
}

TEST_F(CommandLine, AnEscapeSequenceInANameReachesTheTerminalEscaped) {
    stored_data_sets();
    std::filesystem::remove(prog.path_of("in/plain.txt"));
    std::filesystem::remove(prog.path_of("in/it's here.txt"));
    prog.file("in/e\x1b[2J\x1b]0;owned\a.txt", "x");
    const std::string seen = run_on_terminal(prog.path_of("TAV"), prog.path(), env);
    EXPECT_NE(seen.find("e\\x1b[2J\\x1b]0;owned\\x07.txt"), std::string::npos) << seen;
    EXPECT_EQ(seen.find("\x1b[2J"), std::string::npos) << seen;
    EXPECT_EQ(seen.find("\x1b]"), std::string::npos) << seen;
}

TEST_F(CommandLine, ARunShowsItsProgressLineOnATerminalOnly) {
    stored_data_sets();
    const std::string seen = run_on_terminal(prog.path_of("TAV"), prog.path(), env);
    // The total comes with the walk, before the first launch; the line is rewritten in place (at
    // most ten times a second, so the first file may never show) and shows the last file at the
    // end, then ends before the closing message.
    EXPECT_EQ(seen.find("\rTAV: 0/2\033[K"), 0u) << seen;
    const std::size_t last = seen.find("\rTAV: 2/2 " + prog.path() + "/in/");
    ASSERT_NE(last, std::string::npos) << seen;
    EXPECT_NE(seen.find("\033[K\r\n", last), std::string::npos) << seen;
    EXPECT_NE(seen.find("実行が終了しました。", last), std::string::npos) << seen;
    // One line end for every line: no CR LF of the messages reaches the terminal.
    EXPECT_EQ(seen.find("。\r\r\n"), std::string::npos) << seen;
    const Result piped = run({"2"});
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(piped.err.find('\r'), std::string::npos) << piped.err;
    EXPECT_EQ(piped.err.find("TAV: "), std::string::npos) << piped.err;
    // No line rewritten in place (the messages' own CR LF line breaks are no progress).
    EXPECT_EQ(piped.err.find("\033[K"), std::string::npos) << piped.err;
    EXPECT_EQ(piped.err.find("\rTAV"), std::string::npos) << piped.err;
}

// Started programs run on after TAV has ended: waits (with a bound against a hang) until the
// file holds at least size bytes.
bool wait_for_content(const std::string& path, std::size_t size) {
    QDeadlineTimer bound(10000);
    while (tav_test::read_bytes(path).size() < size && !bound.hasExpired())
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return tav_test::read_bytes(path).size() >= size;
}

TEST_F(CommandLine, ADryRunFedToShRunsItsCommandsAndNothingElse) {
    // A file whose command line cannot be made (its path passes 259 bytes) and whose name
    // holds line breaks; an entry that finds nothing with line breaks in its text.
    const std::string deep = prog.path() + "/" + std::string(200, 'd');
    prog.file(deep.substr(prog.path().size() + 1) + "/ok.txt", "x");
    prog.file(deep.substr(prog.path().size() + 1) + "/x\ntouch INJECTED\n" + std::string(60, 'y') +
                  ".txt",
              "x");
    tav::DataSetRecord failing = tav_test::ProgramFolder::recorder_set(1, deep + "/*.txt");
    tav::DataSetRecord empty =
        tav_test::ProgramFolder::recorder_set(2, prog.path() + "/none\ntouch INJECTED2\n#.txt");
    store({failing, empty});
    const tav_test::TempDir work;
    for (const char* n : {"1", "2"}) {
        const Result dry = run({"-n", n});
        EXPECT_EQ(dry.status, 0) << dry.err;
        EXPECT_NE(dry.out.find("\\ntouch INJECTED"), std::string::npos) << dry.out;
        for (std::size_t at = 0, end; (end = dry.out.find('\n', at)) != std::string::npos;
             at = end + 1) {
            const std::string line = dry.out.substr(at, end - at);
            EXPECT_TRUE(line.starts_with("# ") || line.starts_with(TAV_RECORDER_PATH)) << line;
        }
        QProcess sh;
        sh.setProcessEnvironment(env);
        sh.setWorkingDirectory(QString::fromStdString(work.path()));
        sh.start("/bin/sh", {QString::fromStdString(work.file("dry.sh", dry.out))});
        ASSERT_TRUE(sh.waitForFinished(20000));
        EXPECT_EQ(sh.exitCode(), 0) << sh.readAllStandardError().toStdString();
    }
    EXPECT_FALSE(std::filesystem::exists(work.path_of("INJECTED")));
    EXPECT_FALSE(std::filesystem::exists(work.path_of("INJECTED2")));
    // Only the file that can be run was started.
    const auto started = tav_test::read_recorder_log(log());
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0][2], deep + "/ok.txt");
}

TEST_F(CommandLine, NamesThatCannotBeGivenToAProgramAreCountedAndTold) {
    stored_data_sets();
    // Beside the two files that run: names without a code page 932 form and one with '\'.
    for (const char* name : {"in/caf\xc3\xa9.txt", "in/bad\xff\n.txt", "in/a\\b.txt"})
        prog.file(name, "x");
    const Result dry = run({"-n", "2"});
    EXPECT_EQ(dry.status, 0) << dry.err;
    EXPECT_EQ(std::count(dry.out.begin(), dry.out.end(), '\n'), 7) << dry.out;
    const std::string folder = prog.path() + "/in/";
    for (const std::string& line :
         {"# 対象外: 名前をコードページ 932 で書けません（プログラムに渡せません）: " + folder +
              "caf\xc3\xa9.txt\n",
          "# 対象外: 名前をコードページ 932 で書けません（プログラムに渡せません）: " + folder +
              "bad\\xff\\n.txt\n",
          "# 対象外: 名前に \\ があります（区切りと読まれるため、プログラムに渡せません）: " +
              folder + "a\\b.txt\n",
          std::string("# 対象外のファイル: 3 件（名前をプログラムに渡せないため起動しません）\n")})
        EXPECT_NE(dry.out.find(line), std::string::npos) << line << dry.out;

    const Result r = run({"2"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("起動 2、"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("、対象外 3"), std::string::npos) << r.err;
    const std::string log_text = tav_test::read_bytes(prog.path_of("TAV.LOG"));
    for (const std::string& line : {"# excluded\tno-cp932\t" + folder + "caf\xc3\xa9.txt\n",
                                    "# excluded\tno-cp932\t" + folder + "bad\\xff\\n.txt\n",
                                    "# excluded\tbackslash\t" + folder + "a\\b.txt\n"})
        EXPECT_NE(log_text.find(line), std::string::npos) << line << log_text;
}

TEST_F(CommandLine, OutputThatCannotBeWrittenFailsEveryOption) {
    stored_data_sets();
    for (const QString& redirection : {QString(">/dev/full"), QString(">&-")})
        for (const QStringList& arguments : {QStringList{"--help"}, QStringList{"--version"},
                                             QStringList{"--list"}, QStringList{"-n", "2"}}) {
            const std::string name = (arguments.join(' ') + redirection).toStdString();
            const Result r = run(arguments, {}, redirection);
            EXPECT_EQ(r.status, 1) << name;
            EXPECT_NE(r.err.find("TAV: 標準出力に書き込めません"), std::string::npos)
                << name << ": " << r.err;
        }
    // A reader that stops early (head) ends the dry run quietly.
    const Result head = run({"-n", "2"}, {}, "| head -c 0");
    EXPECT_EQ(head.err, "");
}

TEST_F(CommandLine, AProgramWithoutFolderIsLookedUpInPathOnly) {
    // The same name in the folder TAV is started from must never be run for it.
    const std::string in_path = tmp.path_of("bin/tav_probe");
    tmp.file("bin/tav_probe");
    std::filesystem::copy_file(TAV_RECORDER_PATH, in_path,
                               std::filesystem::copy_options::overwrite_existing);
    prog.file("tav_probe", "#!/bin/sh\necho hijack > \"$0.ran\"\n");
    std::filesystem::permissions(prog.path_of("tav_probe"), std::filesystem::perms::owner_all);
    prog.file("in/a.txt", "x");
    tav::DataSetRecord set = tav_test::ProgramFolder::recorder_set(1, prog.path() + "/in/*.txt");
    tav::set_field_text(set.program, "tav_probe");
    store({set});
    env.insert("PATH", QString::fromStdString(tmp.path_of("bin")) + ":/usr/bin:/bin");

    const Result dry = run({"-n", "1"});
    EXPECT_EQ(dry.status, 0) << dry.err;
    EXPECT_TRUE(dry.out.starts_with(in_path + " -x " + prog.path() + "/in/a.txt end\n")) << dry.out;
    const Result r = run({"1"});
    EXPECT_EQ(r.status, 0) << r.err;
    const auto started = tav_test::wait_for_recorder_log(log(), 1);
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0][0], "tav_probe");
    EXPECT_FALSE(std::filesystem::exists(prog.path_of("tav_probe.ran")));

    // Found only in the current folder: not found, with the rule named.
    env.insert("PATH", "/usr/bin:/bin");
    const Result missing = run({"1"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("実行ファイルが見つかりません。"), std::string::npos) << missing.err;
    EXPECT_NE(missing.err.find("PATH"), std::string::npos) << missing.err;
    EXPECT_NE(missing.err.find("./"), std::string::npos) << missing.err;
    EXPECT_NE(run({"-n", "1"}).out.find("# 実行ファイルが見つかりません"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(prog.path_of("tav_probe.ran")));
    // Named with its folder, it runs.
    tav::set_field_text(set.program, "./tav_probe");
    store({set});
    EXPECT_EQ(run({"1"}).status, 0);
    EXPECT_TRUE(wait_for_content(prog.path_of("tav_probe.ran"), 7));
}

TEST_F(CommandLine, StartedProgramsReadNothingOfTavsStandardInput) {
    prog.file("in/a.txt", "x");
    prog.file("in/b.txt", "x");
    const std::string got = tmp.path_of("got.txt");
    tav::DataSetRecord set = tav_test::ProgramFolder::recorder_set(1, prog.path() + "/in/*.txt");
    tav::set_field_text(set.program, "/bin/sh");
    tav::set_field_text(set.cmd_before, "-c \"cat >> '" + got + "'; echo read >> '" + got + "'\"");
    tav::set_field_text(set.cmd_after, "");
    store({set});
    const Result r = run({"1"}, "y\ny\n");
    EXPECT_EQ(r.status, 0) << r.err;
    // Both programs ran to their end; neither got a byte of what was meant for TAV.
    EXPECT_TRUE(wait_for_content(got, 10));
    EXPECT_EQ(tav_test::read_bytes(got), "read\nread\n");
}

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
