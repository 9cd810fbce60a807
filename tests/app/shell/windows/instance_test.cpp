// One TAV per program folder: in process with two checks, and with the built program started
// several times, against a killed start and another user's planted lock.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <atomic>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "app/shell/instance_lock.h"
#include "app/shell/single_instance.h"
#include "helpers/program.h"
#include "platform/platform.h"
#include "support.h"

namespace {

using namespace windows_test;
namespace fs = std::filesystem;

// Processes events until done() holds; false when it did not within a generous bound
// (only a fail-safe against a hang, not a measure of speed).
template <typename Done>
bool process_until(Done done) {
    QDeadlineTimer bound(20000);
    while (!done()) {
        if (bound.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return true;
}

// Sets an environment variable for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = getenv(name)) old_ = old, had_ = true;
        if (value != nullptr)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv() {
        if (had_)
            setenv(name_, old_.c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    const char* name_;
    std::string old_;
    bool had_ = false;
};

// Runs make in a child process as user nobody; false when that cannot be done here.
template <typename Make>
bool as_another_user(Make make) {
    const passwd* nobody = getpwnam("nobody");
    if (getuid() != 0 || nobody == nullptr) return false;
    const uid_t uid = nobody->pw_uid;
    const gid_t gid = nobody->pw_gid;
    const pid_t pid = fork();
    if (pid == 0) {
        if (setgid(gid) != 0 || setuid(uid) != 0) _exit(2);
        _exit(make() ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A later start's check, made on another thread while this one serves the first instance.
int16_t check_beside(const std::string& folder) {
    std::atomic<int> answer{1};
    std::thread later([&] { answer = tav::SingleInstance(folder).check(); });
    process_until([&] { return answer != 1; });
    later.join();
    return static_cast<int16_t>(answer.load());
}

class InstanceCheck : public ::testing::Test {
protected:
    tav_test::TempDir runtime, folder, other_folder;
    ScopedEnv env{"XDG_RUNTIME_DIR", runtime.path().c_str()};
    std::string qfolder = folder.path();
};

TEST_F(InstanceCheck, SecondCheckOfTheSameFolderAsksTheFirstToComeForward) {
    tav::SingleInstance first(qfolder);
    int forward = 0;
    first.on_come_forward = [&] { ++forward; };
    ASSERT_EQ(first.check(), 0);

    EXPECT_EQ(check_beside(qfolder), -2);
    EXPECT_TRUE(process_until([&] { return forward == 1; }));

    // Another program folder has its own TAV.INI and TAV.DAT: it is not blocked.
    tav::SingleInstance other(other_folder.path());
    EXPECT_EQ(other.check(), 0);
    EXPECT_NE(tav::instance_name(folder.path()), tav::instance_name(other_folder.path()));
}

// A start on another display is told where the first instance runs; the first stays where it
// is. A start on the same display (another screen of it too) brings it forward.
TEST_F(InstanceCheck, OnlyAStartOnTheSameDisplayBringsTheFirstForward) {
    tav::SingleInstance first(qfolder);
    first.set_display(":1");
    int forward = 0;
    first.on_come_forward = [&] { ++forward; };
    ASSERT_EQ(first.check(), 0);
    struct Case {
        const char* display;
        int16_t result;
        int forward;
        const char* other;
    };
    for (const Case& c :
         {Case{":2", -3, 0, ":1"}, Case{":1", -2, 1, ""}, Case{"wayland:wayland-0", -3, 1, ":1"}}) {
        SCOPED_TRACE(c.display);
        // The later start waits for the answer, which the first gives from its event loop.
        int16_t result = 0;
        std::string other;
        std::atomic<bool> done{false};
        std::thread later([&] {
            tav::SingleInstance second(qfolder);
            second.set_display(c.display);
            result = second.check();
            other = second.other_display();
            done = true;
        });
        EXPECT_TRUE(process_until([&] { return done.load(); }));
        later.join();
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(other, c.other);
        EXPECT_TRUE(process_until([&] { return forward == c.forward; }));
    }
}

TEST(InstanceDisplay, TheScreenOfAnXDisplayDoesNotCount) {
    struct Case {
        const char* wayland;
        const char* x;
        const char* display;
    };
    for (const Case& c : {Case{nullptr, ":0.0", ":0"}, Case{nullptr, "host:10.1", "host:10"},
                          Case{nullptr, ":1", ":1"}, Case{"wayland-1", ":0", "wayland:wayland-1"},
                          Case{nullptr, nullptr, ""}}) {
        ScopedEnv wayland("WAYLAND_DISPLAY", c.wayland);
        ScopedEnv x("DISPLAY", c.x);
        EXPECT_EQ(tav::SingleInstance::current_display(), c.display) << (c.x ? c.x : "-");
    }
}

TEST_F(InstanceCheck, LockAndSocketLeftByAKilledStartNeverBlock) {
    const std::string base = runtime.path_of(tav::instance_name(folder.path()));
    for (const char* content : {"", "12345\nZUD ado dor\nhost\n"}) {
        SCOPED_TRACE(content);
        tav_test::write_bytes(base + ".lock", content);
        tav_test::write_bytes(base + ".sock", "");
        tav::SingleInstance first(qfolder);
        EXPECT_EQ(first.check(), 0);
        EXPECT_EQ(check_beside(qfolder), -2);
    }
}

TEST_F(InstanceCheck, OnlyAFolderOfTheUsersOwnWithMode0700IsUsed) {
    ScopedEnv tmpdir("TMPDIR", folder.path().c_str());
    std::string where, why;
    ASSERT_TRUE(tav::private_instance_folder(where, why)) << why;
    EXPECT_EQ(where, runtime.path());

    // A runtime folder that others may enter is passed over for one of the user's own.
    ASSERT_EQ(chmod(runtime.path().c_str(), 0755), 0);
    ASSERT_TRUE(tav::private_instance_folder(where, why)) << why;
    const std::string own = folder.path_of("tav-" + std::to_string(getuid()));
    EXPECT_EQ(where, own);
    struct stat st {};
    ASSERT_EQ(stat(own.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // That folder widened, or a link in its place: not used, and the check says why.
    ASSERT_EQ(chmod(own.c_str(), 0777), 0);
    EXPECT_FALSE(tav::private_instance_folder(where, why));
    EXPECT_NE(why.find(own), std::string::npos) << why;
    tav::InstanceLock lock;
    EXPECT_EQ(lock.take(folder.path()), tav::InstanceLock::State::Unavailable);
    fs::remove(own);
    fs::create_directory_symlink(runtime.path(), own);
    EXPECT_FALSE(tav::private_instance_folder(where, why));
    // The check then lets this start go on.
    tav::SingleInstance unchecked(qfolder);
    EXPECT_EQ(unchecked.check(), 0);
}

// Names that are no valid UTF-8 decode alike (U+FFFD); the folders are still two.
TEST_F(InstanceCheck, TwoFoldersWhoseNamesDecodeAlikeAreTwoInstances) {
    const std::string e9 = folder.path() + "/caf\xe9", e8 = folder.path() + "/caf\xe8";
    ASSERT_EQ(mkdir(e9.c_str(), 0700), 0);
    ASSERT_EQ(mkdir(e8.c_str(), 0700), 0);
    tav::SingleInstance first(e9);
    ASSERT_EQ(first.check(), 0);
    tav::SingleInstance second(e8);
    EXPECT_EQ(second.check(), 0) << "a folder of its own was refused";
    EXPECT_NE(tav::instance_name(e9), tav::instance_name(e8));
}

// A bind mount shows the same folder under a second name: still one instance.
TEST_F(InstanceCheck, ABindMountOfTheFolderIsTheSameInstance) {
    tav_test::TempDir mount_point;
    const std::string command =
        "mount --bind '" + folder.path() + "' '" + mount_point.path() + "' 2>/dev/null";
    if (getuid() != 0 || std::system(command.c_str()) != 0)
        GTEST_SKIP() << "needs root to bind-mount a folder";
    struct Unmount {
        std::string at;
        ~Unmount() { std::system(("umount '" + at + "'").c_str()); }
    } unmount{mount_point.path()};
    tav::SingleInstance first(qfolder);
    int forward = 0;
    first.on_come_forward = [&] { ++forward; };
    ASSERT_EQ(first.check(), 0);
    EXPECT_EQ(tav::instance_name(qfolder), tav::instance_name(mount_point.path()));
    EXPECT_EQ(check_beside(mount_point.path()), -2);
    EXPECT_EQ(forward, 1);
}

// Connections that never send their request are dropped, and a later start is still
// answered while they wait.
TEST_F(InstanceCheck, IdleConnectionsAreDroppedAndLaterStartsStillAnswered) {
    tav::SingleInstance first(qfolder);
    ASSERT_EQ(first.check(), 0);
    tav::InstanceLock probe;
    ASSERT_EQ(probe.take(folder.path()), tav::InstanceLock::State::HeldByAnother);
    std::vector<int> idle;
    for (std::size_t i = 0; i < 2 * tav::SingleInstance::kMaxConnections; ++i) {
        const int fd = platform::connect_local(probe.socket_path(), 1000);
        if (fd >= 0) idle.push_back(fd);
        QCoreApplication::processEvents();
    }
    ASSERT_GE(idle.size(), tav::SingleInstance::kMaxConnections);
    EXPECT_EQ(check_beside(qfolder), -2);
    // Every idle connection is closed by the first instance in the end.
    for (int fd : idle) {
        EXPECT_TRUE(process_until([&] {
            char byte;
            return recv(fd, &byte, 1, MSG_DONTWAIT) == 0;
        })) << "an idle connection is kept for ever";
        close(fd);
    }
}

// An instance that ends normally takes its lock file along; those of instances that were
// killed are cleared by the next start.
TEST_F(InstanceCheck, LockFilesDoNotPileUp) {
    std::vector<std::unique_ptr<tav_test::TempDir>> folders(5);
    for (auto& f : folders) f = std::make_unique<tav_test::TempDir>();
    for (auto& f : folders) {
        tav::SingleInstance one(f->path());
        ASSERT_EQ(one.check(), 0);
    }
    auto locks = [&] {
        int count = 0;
        for (const auto& entry : fs::directory_iterator(runtime.path()))
            count += entry.path().extension() == ".lock";
        return count;
    };
    EXPECT_EQ(locks(), 0);
    for (auto& f : folders)  // as killed instances leave them
        tav_test::write_bytes(runtime.path_of(tav::instance_name(f->path()) + ".lock"), "");
    ASSERT_EQ(locks(), 5);
    tav::SingleInstance next(qfolder);
    ASSERT_EQ(next.check(), 0);
    EXPECT_EQ(locks(), 1);  // its own
}

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (tav_test::TempDir* d : {&prog, &prog2}) {
            for (const char* name : tav_test::kProgramFiles)
                fs::copy_file(fs::path(TAV_PROGRAM_DIR) / name, fs::path(d->path()) / name);
        }
        tmp.file("keep");
        env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("TMPDIR", QString::fromStdString(tmp.path()));
        env.insert("XDG_RUNTIME_DIR", QString::fromStdString(tmp.path()));
    }
    void TearDown() override {
        for (QProcess* p : started) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished();
            }
            delete p;
        }
    }
    QProcess* start(const QStringList& arguments, const tav_test::TempDir& in) {
        auto* p = new QProcess;
        started.push_back(p);
        p->setProcessEnvironment(env);
        p->setWorkingDirectory(QString::fromStdString(in.path()));
        p->start(QString::fromStdString(in.path_of("TAV")), arguments);
        EXPECT_TRUE(p->waitForStarted());
        return p;
    }
    QProcess* start(const QStringList& arguments = {}) { return start(arguments, prog); }
    std::string socket_of(const tav_test::TempDir& in) const {
        return tmp.path_of(tav::instance_name(in.path()) + ".sock");
    }
    // Waits until the program listens for later starts (or has ended).
    bool listening(QProcess* p, const tav_test::TempDir& in) {
        return process_until([&] {
                   return fs::exists(socket_of(in)) || p->state() == QProcess::NotRunning;
               }) &&
               p->state() == QProcess::Running;
    }

    // Waits until some socket lies in the temporary folders (the program listens, wherever
    // it puts its socket), or the program has ended.
    bool listening_somewhere(QProcess* p) {
        return process_until([&] {
                   std::error_code ec;
                   for (const auto& entry : fs::recursive_directory_iterator(tmp.path(), ec))
                       if (entry.is_socket()) return true;
                   return p->state() == QProcess::NotRunning;
               }) &&
               p->state() == QProcess::Running;
    }

    tav_test::TempDir prog, prog2, tmp;
    QProcessEnvironment env;
    std::vector<QProcess*> started;
};

TEST_F(ProgramTest, SecondStartOfTheFolderEndsWithOneLineWhileTheFirstRuns) {
    QProcess* first = start();
    ASSERT_TRUE(listening_somewhere(first)) << first->readAllStandardError().toStdString();

    QProcess* second = start();
    ASSERT_TRUE(second->waitForFinished(20000));
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0);
    const QString said = QString::fromUtf8(second->readAllStandardError()).trimmed();
    EXPECT_EQ(said.count('\n'), 0) << said.toStdString();
    EXPECT_TRUE(said.contains("another TAV of this folder is running")) << said.toStdString();

    // A run given on the command line is refused the same way, with the failure status.
    QProcess* third = start({"1"});
    ASSERT_TRUE(third->waitForFinished(20000));
    EXPECT_EQ(third->exitCode(), 1);
    EXPECT_TRUE(third->readAllStandardError().contains("another TAV of this folder is running"));

    // A copy of TAV in another folder has its own files and starts beside it.
    QProcess* beside = start({}, prog2);
    EXPECT_TRUE(listening(beside, prog2)) << beside->readAllStandardError().toStdString();
    EXPECT_EQ(first->state(), QProcess::Running);
}

TEST_F(ProgramTest, AStartKilledAtAnyMomentNeverBlocksTheNext) {
    QProcess* first = start();
    ASSERT_TRUE(listening_somewhere(first)) << first->readAllStandardError().toStdString();
    first->kill();
    ASSERT_TRUE(first->waitForFinished());
    // Killed before it could write anything into its lock: every lock left empty, and no
    // socket that a later start could take for a running one.
    for (const auto& entry : fs::recursive_directory_iterator(tmp.path())) {
        const std::string name = entry.path().filename().string();
        if (name.ends_with(".lock")) fs::resize_file(entry.path(), 0);
        if (entry.is_socket()) fs::remove(entry.path());
    }
    QProcess* next = start();
    EXPECT_TRUE(listening(next, prog)) << next->readAllStandardError().toStdString();
}

TEST_F(ProgramTest, ALockPlantedByAnotherUserNeverBlocks) {
    // Another user may write into the shared temporary folder (sticky, as /tmp), and
    // there is no runtime folder.
    env.remove("XDG_RUNTIME_DIR");
    ASSERT_EQ(chmod(tmp.path().c_str(), 01777), 0);
    const std::string shared = tmp.path();
    const std::string uid = std::to_string(getuid());
    const std::string name = tav::instance_name(prog.path());  // this user's, not nobody's
    const bool planted = as_another_user([&] {
        // The folder this user would make, and locks under every name a TAV might use.
        const std::string own = shared + "/tav-" + uid;
        if (mkdir(own.c_str(), 0777) != 0 || chmod(own.c_str(), 0777) != 0) return false;
        for (const std::string& lock :
             {own + "/" + name + ".lock", shared + "/ZUD ado dor-" + uid + ".lock",
              shared + "/ZUD ado dor-" + uid})
            if (creat(lock.c_str(), 0644) < 0) return false;
        return true;
    });
    if (!planted) GTEST_SKIP() << "needs root to act as user nobody";

    QProcess* first = start();
    // It says why the check is off, and runs.
    first->setReadChannel(QProcess::StandardError);
    ASSERT_TRUE(process_until([&] {
        return first->state() == QProcess::NotRunning ||
               first->peek(4096).contains("without the single-instance check");
    })) << first->readAllStandardError().toStdString();
    EXPECT_EQ(first->state(), QProcess::Running) << first->readAllStandardError().toStdString();
    EXPECT_TRUE(process_until([&] { return fs::exists(prog.path_of("TAV.INI")); }));
    // The planted folder and its content stay as they were.
    EXPECT_TRUE(fs::exists(shared + "/tav-" + uid + "/" + name + ".lock"));
}

// A first instance that is stopped takes no connection and answers nothing: the second
// start says it could not reach it, and ends.
TEST_F(ProgramTest, AStoppedFirstInstanceIsNotReportedAsBroughtForward) {
    QProcess* first = start();
    ASSERT_TRUE(listening(first, prog)) << first->readAllStandardError().toStdString();
    const pid_t pid = static_cast<pid_t>(first->processId());
    ASSERT_EQ(kill(pid, SIGSTOP), 0);
    QProcess* second = start();
    const bool ended = second->waitForFinished(20000);
    kill(pid, SIGCONT);
    ASSERT_TRUE(ended);
    EXPECT_EQ(second->exitCode(), 1);
    const QString said = QString::fromUtf8(second->readAllStandardError());
    EXPECT_TRUE(said.contains("could not be reached")) << said.toStdString();
    EXPECT_FALSE(said.contains("brought forward")) << said.toStdString();
}

TEST_F(ProgramTest, TermAndHangupCloseAsANormalCloseDoes) {
    for (const auto& [signal, folder] : {std::pair{SIGTERM, &prog}, std::pair{SIGHUP, &prog2}}) {
        SCOPED_TRACE(signal);
        for (const auto& entry : fs::recursive_directory_iterator(tmp.path()))
            if (entry.is_socket()) fs::remove(entry.path());
        QProcess* p = start({}, *folder);
        ASSERT_TRUE(listening_somewhere(p)) << p->readAllStandardError().toStdString();
        ASSERT_EQ(kill(static_cast<pid_t>(p->processId()), signal), 0);
        ASSERT_TRUE(p->waitForFinished(20000));
        EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
        // The settings of a normal close were saved.
        const std::string ini = tav_test::read_bytes(folder->path_of("TAV.INI"));
        for (const char* key : {"top=", "height=", "flag_wat_app1=0", "flag_use_hint1=1",
                                "buffersize1=2", "max_datanum1=1"})
            EXPECT_NE(ini.find(key), std::string::npos) << key << " in " << ini;
    }
}

}  // namespace
