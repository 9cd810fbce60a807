// One TAV per user: in process with two checks, and with the built program started twice.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <filesystem>

#include "app/shell/windows/single_instance.h"
#include "support.h"

namespace {

using namespace windows_test;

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

TEST(SingleInstance, SecondCheckAsksTheFirstToComeForward) {
    tav::SingleInstance first("ZUD ado dor");
    int forward = 0;
    first.on_come_forward = [&] { ++forward; };
    ASSERT_EQ(first.check(), 0);

    tav::SingleInstance second("ZUD ado dor");
    EXPECT_EQ(second.check(), -2);
    EXPECT_TRUE(process_until([&] { return forward == 1; }));

    // Another title is another program.
    tav::SingleInstance other("other title");
    EXPECT_EQ(other.check(), 0);
}

TEST(SingleInstance, NameLeftByAnEndedInstanceIsTakenOver) {
    const QString name = tav::single_instance_name("ZUD ado dor");
    EXPECT_TRUE(name.startsWith("ZUD ado dor-"));
    // A socket file nobody listens on, as a crashed instance leaves it.
    QFile stale(QDir(QDir::tempPath()).filePath(name));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();
    tav::SingleInstance first("ZUD ado dor");
    EXPECT_EQ(first.check(), 0);
}

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        namespace fs = std::filesystem;
        for (const char* name : {"TAV", "libVEDA1.so", "TAV.V"})
            fs::copy_file(fs::path(TAV_PROGRAM_DIR) / name, fs::path(prog.path()) / name);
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
    QProcess* start(const QStringList& arguments) {
        auto* p = new QProcess;
        started.push_back(p);
        p->setProcessEnvironment(env);
        p->setWorkingDirectory(QString::fromStdString(prog.path()));
        p->start(QString::fromStdString(prog.path_of("TAV")), arguments);
        EXPECT_TRUE(p->waitForStarted());
        return p;
    }
    bool socket_present() const {
        return QFile::exists(QDir(QString::fromStdString(tmp.path()))
                                 .filePath(tav::single_instance_name("ZUD ado dor")));
    }

    tav_test::TempDir prog, tmp;
    QProcessEnvironment env;
    std::vector<QProcess*> started;
};

TEST_F(ProgramTest, SecondStartEndsSilentlyWhileTheFirstRuns) {
    QProcess* first = start({});
    ASSERT_TRUE(
        process_until([&] { return socket_present() || first->state() == QProcess::NotRunning; }));
    ASSERT_EQ(first->state(), QProcess::Running) << first->readAllStandardError().toStdString();

    QProcess* second = start({});
    ASSERT_TRUE(second->waitForFinished(20000));
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0);

    // A run given on the command line is refused the same way, with the failure status.
    QProcess* third = start({"1"});
    ASSERT_TRUE(third->waitForFinished(20000));
    EXPECT_EQ(third->exitCode(), 1);

    EXPECT_EQ(first->state(), QProcess::Running);
}

}  // namespace
