// Runs the window tests in a QApplication on the offscreen platform, each process with a
// temporary folder of its own, so that single-instance sockets never meet.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <atomic>
#include <filesystem>
#include <string>

#include "tests/app/shell/windows/support.h"

namespace {
std::atomic<unsigned> failing_points{0};
}

extern "C" int tav_fault_hook(int point) { return (failing_points.load() >> point) & 1u ? 1 : 0; }

namespace windows_test {
void fail_at(std::initializer_list<platform::FaultPoint> points) {
    unsigned mask = 0;
    for (platform::FaultPoint point : points) mask |= 1u << static_cast<int>(point);
    failing_points = mask;
}
void fail_nothing() { failing_points = 0; }
}  // namespace windows_test

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    std::string tmp = (std::filesystem::temp_directory_path() / "tav-gui-tmp-XXXXXX").string();
    if (mkdtemp(tmp.data()) == nullptr) return 2;
    setenv("TMPDIR", tmp.c_str(), 1);
    ::testing::InitGoogleTest(&argc, argv);
    int status;
    {
        QApplication app(argc, argv);
        status = RUN_ALL_TESTS();
    }
    std::error_code ignored;
    std::filesystem::remove_all(tmp, ignored);
    return status;
}
