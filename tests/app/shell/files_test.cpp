/*
 * Runs the file routines on real files, so their answers come from the host's file system. Before
 * each test the fixture fills a scratch directory with one file, a.txt, and one directory, sub;
 * tests may therefore delete or lock the file without touching each other. Failures the disk won't
 * give on demand are forced through the fault hook for the length of a block.
 */
#include "app/shell/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "app/shell/text.h"
#include "tests/app/shell/app_test_files.h"

namespace {

class FileRoutines : public ::testing::Test {
protected:
    void SetUp() override {
        app_test::put_file(dir.file("a.txt"), "text");
        std::filesystem::create_directory(dir.file("sub"));
    }
    app_test::ScratchDir dir;
};

TEST_F(FileRoutines, FileExistsCountsFilesButNotDirectories) {
    EXPECT_EQ(tav::file_exists(dir.file("a.txt")), tav::kFileFound);
    // The upper-case pattern must match a.txt: wildcards are taken and case does not count.
    EXPECT_EQ(tav::file_exists(tav::PText(dir.file("*.TXT"))), tav::kFileFound);
    EXPECT_EQ(tav::file_exists(dir.file("sub")), tav::kFileMissing);
    EXPECT_EQ(tav::file_exists(dir.file("b.txt")), tav::kFileMissing);
    EXPECT_EQ(tav::file_exists(dir.file("none/a.txt")), tav::kFileMissing);
}

TEST_F(FileRoutines, ProbeFileTellsEntryNoEntryAndFailedSearchApart) {
    // All bits start set, so the directory bit is clear below only if the probe has written the
    // attribute.
    uint16_t attribute = 0xFFFF;
    EXPECT_EQ(tav::probe_file(dir.file("a.txt").c_str(), &attribute), tav::kProbeFound);
    EXPECT_EQ(attribute & platform::kAttrDirectory, 0);

    EXPECT_EQ(tav::probe_file(dir.file("sub").c_str(), &attribute), tav::kProbeFound);
    EXPECT_NE(attribute & platform::kAttrDirectory, 0);

    EXPECT_EQ(tav::probe_file(dir.file("missing.txt").c_str(), nullptr), tav::kProbeNoEntry);
    EXPECT_EQ(tav::probe_file(dir.file("nodir/a.txt").c_str(), nullptr), tav::kProbeFailed);
    // Callers may test the sign of the result held in a signed byte.
    EXPECT_LT(static_cast<int8_t>(tav::kProbeFailed), 0);
}

TEST_F(FileRoutines, FindFirstGivesTheNegativeErrorWhenNothingMatches) {
    platform::FindArea area;
    EXPECT_EQ(tav::find_first_cstring(dir.file("*.none").c_str(), 0x27, area),
              -platform::kErrNoMoreFiles);
    // Ending a search that matched nothing is also a success.
    EXPECT_EQ(tav::end_search(area), 0);
    EXPECT_EQ(tav::find_first_cstring(dir.file("a.*").c_str(), 0x27, area), 0);
    EXPECT_STREQ(area.entry.name, "a.txt");
    EXPECT_EQ(tav::end_search(area), 0);
}

TEST_F(FileRoutines, DeleteFileOnReadOnlyFileNeedsClearFirst) {
    std::string path = dir.file("a.txt");
    // POSIX lets a read-only file be unlinked when its directory is writable, so the refusal below
    // comes from the routine.
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);

    EXPECT_EQ(tav::delete_file(path, 0), tav::kDeleteFailed);
    EXPECT_TRUE(std::filesystem::exists(path));

    EXPECT_EQ(tav::delete_file(path, 1), tav::kDeleted);
    EXPECT_FALSE(std::filesystem::exists(path));

    EXPECT_EQ(tav::delete_file(path, 1), tav::kDeleteMissing);
    // A directory is answered like a missing file.
    EXPECT_EQ(tav::delete_file(dir.file("sub"), 0), tav::kDeleteMissing);
}

TEST_F(FileRoutines, DeleteFileReportsFailuresOfTheHost) {
    std::string path = dir.file("a.txt");
    {
        // The point fails until the closing brace, where the destructor empties the whole set of
        // failing points.
        app_test::FailingPoints failing{platform::FaultPoint::Chmod};
        EXPECT_EQ(tav::delete_file(path, 1), tav::kDeleteNotCleared);
    }
    {
        app_test::FailingPoints failing{platform::FaultPoint::Remove};
        EXPECT_EQ(tav::delete_file(path, 0), tav::kDeleteFailed);
    }
    EXPECT_TRUE(std::filesystem::exists(path));
}

}  // namespace
