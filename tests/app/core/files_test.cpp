/*
 * Drives tav's file helpers against a real temporary folder that holds a.txt and a directory named
 * sub. The lookups are checked first by fixed expectations and then against platform::find_first,
 * which serves as the reference for a list of awkward names. Deleting is judged both by its result
 * code and by whether the file is still on disk, with host calls made to fail where an ordinary
 * folder would not bring the outcome about. The folder is set up anew for each test, so a deleted
 * a.txt does not carry over.
 */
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
    // All bits start set, so the directory bit can read as 0 below only if the probe really stored
    // an attribute.
    uint16_t attribute = 0xFFFF;
    EXPECT_EQ(tav::probe_file(dir.path_of("a.txt").c_str(), &attribute), tav::kProbeFound);
    EXPECT_EQ(attribute & platform::kAttrDirectory, 0);

    EXPECT_EQ(tav::probe_file(dir.path_of("sub").c_str(), &attribute), tav::kProbeFound);
    EXPECT_NE(attribute & platform::kAttrDirectory, 0);

    EXPECT_EQ(tav::probe_file(dir.path_of("missing.txt").c_str(), nullptr), tav::kProbeNoEntry);
    // A missing folder on the way is a failed search, while a missing name in an existing folder
    // is kProbeNoEntry. The null attribute pointer shows that callers may leave the attribute out.
    EXPECT_EQ(tav::probe_file(dir.path_of("nodir/a.txt").c_str(), nullptr), tav::kProbeFailed);
    static_assert(static_cast<int8_t>(tav::kProbeFailed) < 0, "a failed probe reads as negative");
}

// The program check and the start-up checks look a name up directly; what they report must be
// what a search of the folder reports, whatever the case of the name and its kind.
TEST_F(FileRoutines, ChecksReportWhatTheFolderSearchReports) {
    dir.file("Prog", "x");
    dir.file(".hidden", "x");
    dir.file("sub/inner", "x");
    constexpr uint16_t kEveryKind = platform::kAttrReadOnly | platform::kAttrHidden |
                                    platform::kAttrSystem | platform::kAttrArchive |
                                    platform::kAttrVolume | platform::kAttrDirectory;
    constexpr uint16_t kFileKinds = platform::kAttrReadOnly | platform::kAttrHidden |
                                    platform::kAttrSystem | platform::kAttrArchive;
    // The folder search alone: the first entry, or the error.
    auto search = [](const std::string& path, uint16_t mask, uint16_t& attribute) {
        platform::FindArea area;
        const int error = platform::find_first(path, mask, area);
        attribute = error == 0 ? area.entry.attribute : 0;
        // The search is ended after a failure too, so the attribute has to be taken from the area
        // before this call.
        platform::find_end(area);
        return error;
    };
    for (const char* name :
         {"Prog",    "PROG",      "prog",      "prog.",     "Prog.",     "P?og",  "sub",
          "SUB",     "sub.",      ".hidden",   ".HIDDEN",   "a.txt",     "A.TXT", "a.txt.",
          "missing", "sub/inner", "SUB/inner", "sub/INNER", "none/prog", "Prog/x"}) {
        SCOPED_TRACE(name);
        const std::string path = dir.path_of(name);
        uint16_t expected_attribute = 0;
        const int error = search(path, kEveryKind, expected_attribute);
        // Both "no more files" and "file not found" mean that the folder was searched without a
        // match; any other error means that the search itself failed.
        const uint8_t expected =
            error == 0 ? tav::kProbeFound
            : error == platform::kErrNoMoreFiles || error == platform::kErrFileNotFound
                ? tav::kProbeNoEntry
                : tav::kProbeFailed;
        uint16_t attribute = 0xFFFF;
        EXPECT_EQ(tav::probe_file(path.c_str(), &attribute), expected);
        if (expected == tav::kProbeFound) {
            EXPECT_EQ(attribute, expected_attribute);
        }

        uint16_t file_attribute = 0;
        // file_exists must agree with a search whose mask leaves out directories and volumes. The
        // attribute is tested as well, so an entry of those kinds returned in spite of the mask
        // still counts as missing.
        const bool file_found =
            search(path, kFileKinds, file_attribute) == 0 &&
            (file_attribute & (platform::kAttrDirectory | platform::kAttrVolume)) == 0;
        EXPECT_EQ(tav::file_exists(path), file_found ? tav::kFileFound : tav::kFileMissing);
    }
}

TEST_F(FileRoutines, FindFirstGivesTheNegativeErrorWhenNothingMatches) {
    platform::FindArea area;
    // The platform's error comes back negated, which keeps it apart from the 0 of a successful
    // search. Ending a search that found nothing is allowed and gives 0.
    EXPECT_EQ(tav::find_first_cstring(dir.path_of("*.none").c_str(), 0x27, area),
              -platform::kErrNoMoreFiles);
    EXPECT_EQ(tav::end_search(area), 0);
    EXPECT_EQ(tav::find_first_cstring(dir.path_of("a.*").c_str(), 0x27, area), 0);
    EXPECT_STREQ(area.entry.name, "a.txt");
    EXPECT_EQ(tav::end_search(area), 0);
}

TEST_F(FileRoutines, DeleteFileOnReadOnlyFileNeedsClearFirst) {
    std::string path = dir.path_of("a.txt");
    // Removing a name on a POSIX system depends on the folder's permissions, not the file's, so
    // the refusal below has to come from delete_file's own look at the read-only state.
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);

    EXPECT_EQ(tav::delete_file(path, 0), tav::kDeleteFailed);
    EXPECT_TRUE(std::filesystem::exists(path));

    EXPECT_EQ(tav::delete_file(path, 1), tav::kDeleted);
    EXPECT_FALSE(std::filesystem::exists(path));

    EXPECT_EQ(tav::delete_file(path, 1), tav::kDeleteMissing);
    // A directory is reported like an absent file, not as a failed deletion.
    EXPECT_EQ(tav::delete_file(dir.path_of("sub"), 0), tav::kDeleteMissing);
}

TEST_F(FileRoutines, DeleteFileReportsFailuresOfTheHost) {
    std::string path = dir.path_of("a.txt");
    {
        // Each fault is confined to its own block, so a failure to clear the attribute and a
        // failure to remove the file are seen as two different results.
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
