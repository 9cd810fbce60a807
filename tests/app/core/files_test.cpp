#include "app/core/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "app/core/text.h"
#include "helpers/faults.h"
#include "helpers/support.h"

namespace {

class FileRoutines : public ::testing::Test {
protected:
    void SetUp() override {
        dir.file("a.txt", "text");
        std::filesystem::create_directory(dir.path_of("sub"));
    }
    tav_test::TempDir dir;
};

TEST_F(FileRoutines, FileExistsCountsFilesButNotDirectories) {
    EXPECT_EQ(tav::file_exists(dir.path_of("a.txt")), tav::kFileFound);
    EXPECT_EQ(tav::file_exists(tav::PText(dir.path_of("*.TXT"))), tav::kFileFound);
    EXPECT_EQ(tav::file_exists(dir.path_of("sub")), tav::kFileMissing);
    EXPECT_EQ(tav::file_exists(dir.path_of("b.txt")), tav::kFileMissing);
    EXPECT_EQ(tav::file_exists(dir.path_of("none/a.txt")), tav::kFileMissing);
}

TEST_F(FileRoutines, ProbeFileTellsEntryNoEntryAndFailedSearchApart) {
    uint16_t attribute = 0xFFFF;
    EXPECT_EQ(tav::probe_file(dir.path_of("a.txt").c_str(), &attribute), tav::kProbeFound);
    EXPECT_EQ(attribute & platform::kAttrDirectory, 0);

    EXPECT_EQ(tav::probe_file(dir.path_of("sub").c_str(), &attribute), tav::kProbeFound);
    EXPECT_NE(attribute & platform::kAttrDirectory, 0);

    EXPECT_EQ(tav::probe_file(dir.path_of("missing.txt").c_str(), nullptr), tav::kProbeNoEntry);
    EXPECT_EQ(tav::probe_file(dir.path_of("nodir/a.txt").c_str(), nullptr), tav::kProbeFailed);
    EXPECT_LT(static_cast<int8_t>(tav::kProbeFailed), 0);
}

TEST_F(FileRoutines, FindFirstGivesTheNegativeErrorWhenNothingMatches) {
    platform::FindArea area;
    EXPECT_EQ(tav::find_first_cstring(dir.path_of("*.none").c_str(), 0x27, area),
              -platform::kErrNoMoreFiles);
    EXPECT_EQ(tav::end_search(area), 0);
    EXPECT_EQ(tav::find_first_cstring(dir.path_of("a.*").c_str(), 0x27, area), 0);
    EXPECT_STREQ(area.entry.name, "a.txt");
    EXPECT_EQ(tav::end_search(area), 0);
}

TEST_F(FileRoutines, DeleteFileOnReadOnlyFileNeedsClearFirst) {
    std::string path = dir.path_of("a.txt");
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);

    EXPECT_EQ(tav::delete_file(path, 0), tav::kDeleteFailed);
    EXPECT_TRUE(std::filesystem::exists(path));

    EXPECT_EQ(tav::delete_file(path, 1), tav::kDeleted);
    EXPECT_FALSE(std::filesystem::exists(path));

    EXPECT_EQ(tav::delete_file(path, 1), tav::kDeleteMissing);
    EXPECT_EQ(tav::delete_file(dir.path_of("sub"), 0), tav::kDeleteMissing);
}

TEST_F(FileRoutines, DeleteFileReportsFailuresOfTheHost) {
    std::string path = dir.path_of("a.txt");
    {
        tav_test::FailingPoints failing{platform::FaultPoint::Chmod};
        EXPECT_EQ(tav::delete_file(path, 1), tav::kDeleteNotCleared);
    }
    {
        tav_test::FailingPoints failing{platform::FaultPoint::Remove};
        EXPECT_EQ(tav::delete_file(path, 0), tav::kDeleteFailed);
    }
    EXPECT_TRUE(std::filesystem::exists(path));
}

}  // namespace
