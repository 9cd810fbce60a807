// Runs the window tests in a QApplication on the offscreen platform, each process with a
// temporary folder of its own, so that single-instance sockets never meet.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <filesystem>
#include <string>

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
