// The host operations of the run log, the instance lock, the data folder and the single
// instance failing in turn through the fault seam, the n-th one of each kind at a time: each
// failure is reported or passed over as the rules say, nothing is left half-written, and the
// next attempt without a fault works. Every sweep checks that its fault was reached.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <filesystem>
#include <string>
#include <vector>

#include "app/runlog/log_reader.h"
#include "app/runlog/run_log.h"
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

}  // namespace
