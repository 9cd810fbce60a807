// The host operations of the run log, the instance lock, the data folder and the single
// instance failing in turn through the fault seam, the n-th one of each kind at a time: each
// failure is reported or passed over as the rules say, nothing is left half-written, and the
// next attempt without a fault works. Every sweep checks that its fault was reached.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdlib.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/core/context.h"
#include "app/core/data_folder.h"
#include "app/core/messages.h"
#include "app/core/paths.h"
#include "app/core/settings.h"
#include "app/runlog/log_reader.h"
#include "app/runlog/run_log.h"
#include "app/shell/instance_lock.h"
#include "app/shell/single_instance.h"
#include "app/shell/startup.h"
#include "app/store/dataset.h"
#include "helpers/faults.h"
#include "helpers/support.h"
#include "platform/platform.h"

namespace {

using platform::FaultPoint;
namespace fs = std::filesystem;

struct PointCase {
    const char* name;
    FaultPoint point;
};
std::string point_name(const ::testing::TestParamInfo<PointCase>& info) { return info.param.name; }

// Sweeps n = 1, 2, ... while attempt(n) reached its n-th operation (it arms the fault, and
// says whether it was injected); gives how many faults were injected.
template <typename Attempt>
long sweep(Attempt attempt) {
    long failures = 0;
    for (long n = 1; n < 500 && !::testing::Test::HasFatalFailure(); ++n) {
        SCOPED_TRACE("operation " + std::to_string(n));
        if (!attempt(n)) break;
        ++failures;
    }
    tav_test::clear_faults();
    return failures;
}

// ------------------------------------------------------------------- run log

using tav::runlog::LogFile;
using tav::runlog::RunLogger;

QDateTime at(int second) {
    return QDateTime(QDate(2026, 12, 20), QTime(8, 0, second), Qt::LocalTime);
}

tav::runlog::LaunchLine launch(int seq) {
    tav::runlog::LaunchLine line;
    line.seq = seq;
    line.data_set = 1;
    line.start = at(0);
    line.pid = 100 + seq;
    line.launch = 100 + seq;
    line.runtime = 0.5;
    line.exit_status = 0;
    line.signal = 0;
    line.file = "f" + QString::number(seq);
    line.command = "c";
    return line;
}

// Every file of the log starts with the header and holds only whole lines.
void expect_whole_log(const std::string& path, int older) {
    for (int n = 0; n <= older; ++n) {
        const std::string name = n == 0 ? path : path + "." + std::to_string(n);
        if (!fs::exists(name)) continue;
        const std::string text = tav_test::read_bytes(name);
        if (text.empty()) continue;
        EXPECT_EQ(text.substr(0, text.find('\n')), tav::runlog::kHeaderLine) << name;
        EXPECT_EQ(text.back(), '\n') << name << " ends in a torn line";
    }
}

class RunLogFaults : public ::testing::TestWithParam<PointCase> {};

TEST_P(RunLogFaults, EachFailingOperationIsReportedAndLeavesTheLogWhole) {
    const FaultPoint point = GetParam().point;
    constexpr int kOlder = 2;
    const long failures = sweep([&](long n) {
        tav_test::TempDir dir;
        const std::string path = dir.path_of("TAV.LOG");
        // A log that a killed TAV left with a torn last line: its repair reads and cuts.
        tav_test::write_bytes(path, std::string(tav::runlog::kHeaderLine) + "\n1\t1\t2026");
        tav_test::fail_nth(point, n);
        bool failed = false, reported = false;
        {
            LogFile file(path, 600, kOlder);  // a few lines a file: rotations
            RunLogger run(file, 1, "t", at(1));
            run.begin();
            for (int i = 1; i <= 20; ++i) run.launch(launch(i));
            run.end(tav::runlog::Outcome::Done, {});
            failed = run.failed();
            reported = run.failure_to_report();
        }
        const bool reached = tav_test::injected();
        tav_test::clear_faults();
        EXPECT_EQ(failed, reached) << "a failed operation went unreported, or none failed";
        EXPECT_EQ(reported, failed);
        // The next run without a fault writes again, and every file is whole.
        LogFile file(path, 600, kOlder);
        RunLogger next(file, 2, "u", at(2));
        next.begin();
        next.launch(launch(1));
        EXPECT_FALSE(next.failed()) << file.why_not();
        expect_whole_log(path, kOlder);
        return reached;
    });
    EXPECT_GT(failures, 0) << "no operation at this point was made to fail";
}

INSTANTIATE_TEST_SUITE_P(Points, RunLogFaults,
                         ::testing::Values(PointCase{"Open", FaultPoint::Open},
                                           PointCase{"Lock", FaultPoint::Lock},
                                           PointCase{"Read", FaultPoint::Read},
                                           PointCase{"Write", FaultPoint::Write},
                                           PointCase{"Truncate", FaultPoint::Truncate},
                                           PointCase{"Rename", FaultPoint::Rename}),
                         point_name);

// ------------------------------------------------------------ instance lock

// The lock files in folder.
int lock_files(const std::string& folder) {
    int count = 0;
    for (const auto& entry : fs::directory_iterator(folder))
        count += entry.path().extension() == ".lock";
    return count;
}

class InstanceLockFaults : public ::testing::TestWithParam<PointCase> {};

TEST_P(InstanceLockFaults, AFailureNeverShowsAsAnotherInstanceAndLeavesNothingBehind) {
    const FaultPoint point = GetParam().point;
    tav_test::TempDir runtime, program, tmp;
    setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
    setenv("TMPDIR", tmp.path().c_str(), 1);
    // One lock that a killed instance left: the sweep of abandoned ones is reached too.
    tav_test::TempDir gone;
    tav_test::write_bytes(runtime.path_of(tav::instance_name(gone.path()) + ".lock"), "");
    const long failures = sweep([&](long n) {
        tav_test::fail_nth(point, n);
        bool reached = false;
        {
            tav::InstanceLock lock;
            const tav::InstanceLock::State state = lock.take(program.path());
            reached = tav_test::injected();
            tav_test::clear_faults();
            EXPECT_NE(state, tav::InstanceLock::State::HeldByAnother) << "a false other instance";
            if (state == tav::InstanceLock::State::Unavailable) {
                EXPECT_FALSE(lock.why().empty());
            }
            // Without a fault, a second start sees the first exactly when there is one in
            // the same folder (a failed check of the runtime folder passes on to the other).
            const bool here = state == tav::InstanceLock::State::First &&
                              lock.socket_path().starts_with(runtime.path() + "/");
            tav::InstanceLock second;
            EXPECT_EQ(second.take(program.path()), here ? tav::InstanceLock::State::HeldByAnother
                                                        : tav::InstanceLock::State::First);
        }
        EXPECT_LE(lock_files(runtime.path()), 1) << "lock files pile up";
        // A clean start afterwards holds the lock.
        tav::InstanceLock next;
        EXPECT_EQ(next.take(program.path()), tav::InstanceLock::State::First) << next.why();
        return reached;
    });
    EXPECT_GT(failures, 0) << "no operation at this point was made to fail";
    unsetenv("XDG_RUNTIME_DIR");
    unsetenv("TMPDIR");
}

INSTANTIATE_TEST_SUITE_P(Points, InstanceLockFaults,
                         ::testing::Values(PointCase{"Open", FaultPoint::Open},
                                           PointCase{"Lock", FaultPoint::Lock},
                                           PointCase{"Remove", FaultPoint::Remove},
                                           PointCase{"MakeFolder", FaultPoint::MakeFolder}),
                         point_name);

// ------------------------------------------------------------ data folder

class DataFolderFaults : public ::testing::TestWithParam<PointCase> {};

TEST_P(DataFolderFaults, AFailureIsReportedAndTheNextStartMakesTheFolder) {
    const FaultPoint point = GetParam().point;
    tav_test::TempDir program;
    const std::string template_path = program.file("TAV.V", "[TAV]\r\nsysver=1\r\n");
    const long failures = sweep([&](long n) {
        tav_test::TempDir home;
        const tav::DataFolder folder{home.path_of("share/tav") + "/", false};
        tav_test::fail_nth(point, n);
        const bool ready = tav::ready_data_folder(folder, template_path);
        const bool reached = tav_test::injected();
        tav_test::clear_faults();
        EXPECT_EQ(ready, !reached || tav_test::save_stands_after(point))
            << "a failure went unreported, or none failed";
        // No half-made template: the next start makes it whole.
        EXPECT_TRUE(!fs::exists(folder.dir + "TAV.V") ||
                    tav_test::read_bytes(folder.dir + "TAV.V") == "[TAV]\r\nsysver=1\r\n");
        platform::FolderProblem problem = platform::FolderProblem::Unreadable;
        EXPECT_TRUE(tav::ready_data_folder(folder, template_path, &problem));
        EXPECT_EQ(problem, platform::FolderProblem::None);
        EXPECT_EQ(tav_test::read_bytes(folder.dir + "TAV.V"), "[TAV]\r\nsysver=1\r\n");
        return reached;
    });
    EXPECT_GT(failures, 0) << "no operation at this point was made to fail";
}

INSTANTIATE_TEST_SUITE_P(Points, DataFolderFaults,
                         ::testing::Values(PointCase{"MakeFolder", FaultPoint::MakeFolder},
                                           PointCase{"Open", FaultPoint::Open},
                                           PointCase{"Read", FaultPoint::Read},
                                           PointCase{"Write", FaultPoint::Write},
                                           PointCase{"Rename", FaultPoint::Rename},
                                           PointCase{"FolderSync", FaultPoint::FolderSync}),
                         point_name);

// ------------------------------------------------------------ single instance

// Processes events until done() holds; false when it did not within a generous bound.
template <typename Done>
bool process_until(Done done) {
    QDeadlineTimer bound(20000);
    while (!done()) {
        if (bound.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return true;
}

// A later start's check, made on another thread while this one serves the first instance.
int16_t check_beside(const std::string& folder) {
    std::atomic<int> answer{1};
    std::thread later([&] { answer = tav::SingleInstance(folder).check(); });
    process_until([&] { return answer != 1; });
    later.join();
    return static_cast<int16_t>(answer.load());
}

TEST(SingleInstanceFaults, EachFailingSocketOperationNeverGivesAFalseAnswer) {
    tav_test::TempDir runtime, program;
    setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
    const long failures = sweep([&](long n) {
        tav_test::fail_nth(FaultPoint::Socket, n);
        tav::SingleInstance first(program.path());
        int forward = 0;
        first.on_come_forward = [&] { ++forward; };
        EXPECT_EQ(first.check(), 0);  // a first instance always starts
        const int16_t later = check_beside(program.path());
        const bool reached = tav_test::injected();
        tav_test::clear_faults();
        // Brought forward exactly when it came forward.
        EXPECT_TRUE(later == -2 || later == -1) << later;
        EXPECT_EQ(later == -2, forward == 1);
        return reached;
    });
    EXPECT_GT(failures, 0) << "no operation at this point was made to fail";
    unsetenv("XDG_RUNTIME_DIR");
}

// When accept fails (no descriptor left), the waiting connection stays and the listener
// would report it again at once: the first instance pauses instead of spinning.
TEST(SingleInstanceFaults, AFailingAcceptDoesNotSpin) {
    tav_test::TempDir runtime, program;
    setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
    tav::SingleInstance first(program.path());
    ASSERT_EQ(first.check(), 0);
    tav::InstanceLock probe;
    ASSERT_EQ(probe.take(program.path()), tav::InstanceLock::State::HeldByAnother);
    const int waiting = platform::connect_local(probe.socket_path(), 1000);
    ASSERT_GE(waiting, 0);
    tav_test::fail_all(FaultPoint::Socket);
    QEventLoop loop;
    QTimer::singleShot(600, &loop, &QEventLoop::quit);
    loop.exec();
    const long accepts = tav_test::seen(FaultPoint::Socket);
    tav_test::clear_faults();
    EXPECT_GE(accepts, 1) << "the waiting connection was not seen";
    EXPECT_LE(accepts, 10) << "accept was retried without a pause";
    ::close(waiting);
    unsetenv("XDG_RUNTIME_DIR");
}

// ------------------------------------------------------------ migration

// A program folder with settings of the previous layout (three data sets), the template,
// and TMP for the line removal.
class Migration : public ::testing::Test {
protected:
    void SetUp() override {
        folder = dir.path() + "/";
        std::string text = "[option]\r\nbuffer=5\r\n[setdata]\r\nnum=3\r\n";
        for (int n = 1; n <= 3; ++n)
            text += "title" + std::to_string(n) + "=old " + std::to_string(n) + "\r\nfn_call" +
                    std::to_string(n) + "=/bin/prog" + std::to_string(n) + "\r\n";
        old_ini = text + "[TAV]\r\nsysver=1\r\ntrgver=1\r\nprogver_h=1\r\nprogver_l=0\r\n";
        dir.file("TAV.INI", old_ini);
        dir.file("TAV.V", "[TAV]\r\nsysver=1\r\ntrgver=1\r\nprogver_h=1\r\nprogver_l=10\r\n");
        fs::create_directory(dir.path_of("tmp"));
        setenv("TMP", dir.path_of("tmp").c_str(), 1);
        tav::set_program_dir(context.paths, folder);
        context.boxes = &boxes;
        tav::read_screen_metrics(context.screen);
    }
    void TearDown() override { unsetenv("TMP"); }
    // The migrated state: current settings, the three data sets, no template (unless its
    // removal failed: it then stays unused).
    void expect_migrated(bool template_removed = true) {
        tav::IniFile ini(folder + "TAV.INI");
        EXPECT_EQ(ini.read_integer("TAV", "progver_l", -1), 10);
        EXPECT_EQ(ini.read_integer("option", "buffersize1", -1), 5);
        EXPECT_EQ(ini.read_integer("option", "max_datanum1", -1), 3);
        const std::string data = tav_test::read_bytes(folder + "TAV.DAT");
        ASSERT_EQ(data.size(), 3 * sizeof(tav::DataSetRecord));
        for (int n = 1; n <= 3; ++n) {
            tav::DataSetRecord r;
            std::memcpy(&r, data.data() + (n - 1) * sizeof r, sizeof r);
            EXPECT_EQ(tav::field_text(r.title), "old " + std::to_string(n));
            EXPECT_EQ(tav::field_text(r.program), "/bin/prog" + std::to_string(n));
        }
        // Only a removal that failed leaves the template or the copy of the settings (both
        // unused, the copy made anew by a later migration).
        if (template_removed) {
            EXPECT_FALSE(fs::exists(folder + "TAV.V"));
        }
        if (template_removed) {
            EXPECT_FALSE(fs::exists(folder + "TAV.INI.migrating"));
        }
    }

    tav_test::TempDir dir;
    std::string folder, old_ini;
    tav::ScriptedBoxes boxes;
    tav::AppContext context;
};

// A failure at any operation of the migration leaves the old settings and the template, and
// the next start migrates every data set.
TEST_F(Migration, AFailureAtEachStepLeavesWhatTheNextStartMigrates) {
    const PointCase points[] = {
        {"Open", FaultPoint::Open},         {"Read", FaultPoint::Read},
        {"Write", FaultPoint::Write},       {"Close", FaultPoint::Close},
        {"Rename", FaultPoint::Rename},     {"Sync", FaultPoint::Sync},
        {"Seek", FaultPoint::Seek},         {"Remove", FaultPoint::Remove},
        {"Chmod", FaultPoint::Chmod},       {"Alloc", FaultPoint::Alloc},
        {"Truncate", FaultPoint::Truncate}, {"FolderSync", FaultPoint::FolderSync},
    };
    for (const PointCase& point : points) {
        SCOPED_TRACE(point.name);
        long failures = sweep([&](long n) {
            dir.file("TAV.INI", old_ini);
            dir.file("TAV.V", "[TAV]\r\nsysver=1\r\ntrgver=1\r\nprogver_h=1\r\nprogver_l=10\r\n");
            fs::remove(folder + "TAV.DAT");
            fs::remove(folder + "TAV.INI.migrating");
            // A failed line removal leaves its temporary file, as it always has.
            fs::remove_all(dir.path_of("tmp"));
            fs::create_directory(dir.path_of("tmp"));
            boxes.boxes.clear();
            tav_test::fail_nth(point.point, n);
            const int16_t first = tav::prepare_files(context);
            const bool reached = tav_test::injected();
            tav_test::clear_faults();
            if (reached && tav_test::save_stands_after(point.point)) {
                EXPECT_EQ(first, 0) << "a failed folder sync undid the migration";
                expect_migrated();
            }
            if (first != 0) {
                EXPECT_FALSE(boxes.boxes.empty()) << "a failure without a message";
                EXPECT_EQ(tav_test::read_bytes(folder + "TAV.INI").find("progver_l=10"),
                          std::string::npos)
                    << "settings half-migrated";
            }
            // The next start completes it.
            EXPECT_EQ(tav::prepare_files(context), 0);
            EXPECT_EQ(tav::check_startup_files(context), 0);
            expect_migrated(point.point != FaultPoint::Remove && point.point != FaultPoint::Chmod);
            return reached;
        });
        if (point.point == FaultPoint::Open || point.point == FaultPoint::Write ||
            point.point == FaultPoint::Rename || point.point == FaultPoint::Read ||
            point.point == FaultPoint::FolderSync) {
            EXPECT_GT(failures, 0) << "no operation at this point was made to fail";
        }
    }
}

// Without a folder for the line removal's temporary file the migration fails; once there is
// one, the next start migrates every data set (none is lost, no template needs putting back).
TEST_F(Migration, AMissingTemporaryFolderFailsAndTheNextStartMigratesAll) {
    setenv("TMP", dir.path_of("no such folder").c_str(), 1);
    EXPECT_EQ(tav::prepare_files(context), -1);
    EXPECT_EQ(tav_test::read_bytes(folder + "TAV.INI"), old_ini);
    EXPECT_TRUE(fs::exists(folder + "TAV.V"));
    setenv("TMP", dir.path_of("tmp").c_str(), 1);
    EXPECT_EQ(tav::prepare_files(context), 0);
    expect_migrated();
}

// Settings whose data sets are gone (an earlier program stopped half-way) beside a TAV.DAT
// that holds them: the data sets are kept, not replaced by one empty data set.
TEST_F(Migration, ADataFileWithDataSetsIsNeverReplacedByAnEmptyOne) {
    ASSERT_EQ(tav::prepare_files(context), 0);
    const std::string data = tav_test::read_bytes(folder + "TAV.DAT");
    dir.file("TAV.INI",
             "[option]\r\nbuffer=5\r\n[TAV]\r\nsysver=1\r\ntrgver=1\r\nprogver_h=1\r\n"
             "progver_l=0\r\n");
    dir.file("TAV.V", "[TAV]\r\nsysver=1\r\n");
    EXPECT_EQ(tav::prepare_files(context), 0);
    EXPECT_EQ(tav_test::read_bytes(folder + "TAV.DAT"), data);
    tav::IniFile ini(folder + "TAV.INI");
    EXPECT_EQ(ini.read_integer("option", "max_datanum1", -1), 3);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
