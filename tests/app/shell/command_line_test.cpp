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
#include <filesystem>
#include <string>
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

    Result run(const QStringList& arguments) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(QString::fromStdString(prog.path()));
        p.start(QString::fromStdString(prog.path_of("TAV")), arguments);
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

TEST_F(CommandLine, VersionPrintsTheVersionBoxLine) {
    const Result r = run({"--version"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "ＴＡＶ for WIN  Ver 1.10\n");
    EXPECT_EQ(r.err, "");
}

TEST_F(CommandLine, ListPrintsNumberAndTitleOfEveryStoredDataSet) {
    stored_data_sets();
    const Snapshot before = snapshot();
    const Result r = run({"--list"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "1\tset 1\n2\t変換 two\n3\tset 3\n");
    EXPECT_TRUE(snapshot() == before) << "TAV.INI or TAV.DAT changed";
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

TEST_F(CommandLine, WrongArgumentsNameWhatIsValidAndEndWithStatusOne) {
    stored_data_sets();
    const Snapshot before = snapshot();
    struct Case {
        QStringList arguments;
        std::vector<std::string> mentioned;
    };
    for (const Case& c :
         std::vector<Case>{{{"--dry-run", "4"}, {"1 から 3 まで"}},
                           {{"-n", "x"}, {"1 から 3 まで"}},
                           {{"-n"}, {"-n にはデータセット番号が必要です"}},
                           {{"--bogus"}, {"--bogus", "--help", "--dry-run N"}},
                           {{"--list", "2"}, {"余分な引数"}},
                           {{"4"}, {"1 から 3 まで"}},  // a bare number: its rules as always
                           {{"0"}, {"1 から 3 まで"}}}) {
        const Result r = run(c.arguments);
        const std::string name = c.arguments.join(' ').toStdString();
        EXPECT_EQ(r.status, 1) << name;
        EXPECT_EQ(r.out, "") << name;
        EXPECT_NE(r.err.find("コマンドライン引数が不正です"), std::string::npos) << name << r.err;
        for (const std::string& text : c.mentioned)
            EXPECT_NE(r.err.find(text), std::string::npos) << name << ": " << r.err;
    }
    EXPECT_FALSE(std::filesystem::exists(log()));
    EXPECT_TRUE(snapshot() == before);
}

// A run and a dry run decide alike which numbers are valid: the settings' count of data sets;
// one within it that TAV.DAT lacks cannot be read. The last stored one is valid for both.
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
    for (const Case& c : std::vector<Case>{{{"3"}, 1, "データリードできません"},
                                           {{"-n", "3"}, 1, "データリードできません"},
                                           {{"4"}, 1, "1 から 3 まで"},
                                           {{"-n", "4"}, 1, "1 から 3 まで"},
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
    EXPECT_EQ(run({"--version"}).out, "ＴＡＶ for WIN  Ver 1.10\n");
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

TEST_F(CommandLine, ARunShowsItsProgressLineOnATerminalOnly) {
    stored_data_sets();
    const std::string seen = run_on_terminal(prog.path_of("TAV"), prog.path(), env);
    // The total comes from the dry run before the run; the line is rewritten in place (at most
    // ten times a second, so the first file may never show) and shows the last file at the
    // end, then ends before the closing message.
    EXPECT_EQ(seen.find("\rTAV: 0/2\033[K"), 0u) << seen;
    const std::size_t last = seen.find("\rTAV: 2/2 " + prog.path() + "/in/");
    ASSERT_NE(last, std::string::npos) << seen;
    EXPECT_NE(seen.find("\033[K\r\n", last), std::string::npos) << seen;
    EXPECT_NE(seen.find("実行が終了しました。", last), std::string::npos) << seen;
    const Result piped = run({"2"});
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(piped.err.find("TAV: "), std::string::npos) << piped.err;
    // No line rewritten in place (the messages' own CR LF line breaks are no progress).
    EXPECT_EQ(piped.err.find("\033[K"), std::string::npos) << piped.err;
    EXPECT_EQ(piped.err.find("\rTAV"), std::string::npos) << piped.err;
}

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
