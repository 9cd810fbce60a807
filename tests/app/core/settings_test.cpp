/*
 * Checks the settings file from its number notation up to whole loads and saves. IniFile is
 * exercised on real files and compared byte for byte, because a write must leave everything but
 * its own line as it was. On top of it, load_settings and save_settings move values between the
 * file, AppSettings and a window, for which a recording fake stands in. Batches, snapshots and the
 * shared reading of an unchanged file are observed through injected faults and a count of opened
 * files. That count has to be cleared just before the part being measured.
 */
#include "app/core/settings.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/core/paths.h"
#include "helpers/faults.h"
#include "helpers/support.h"
#include "platform/platform.h"

namespace {

using tav_test::read_bytes;
using tav_test::write_bytes;

// The 0x prefix is accepted at the very start alone, so " 0x10" and "-0x10" fail, while $ may
// follow blanks and a sign: "  -$10" is -16. Nothing may follow the digits, and a number beyond 32
// signed bits is refused, not wrapped, in hex as well.
TEST(ParseIniInteger, AcceptsTheNotationAndNothingElse) {
    struct Case {
        const char* text;
        bool ok;
        int32_t value;
    } cases[] = {
        {"0x20", true, 32},
        {"0X1f", true, 31},
        {"$20", true, 32},
        {" 7", true, 7},
        {"  -$10", true, -16},
        {"+5", true, 5},
        {"-3", true, -3},
        {"2147483647", true, 2147483647},
        {"-2147483648", true, INT32_MIN},
        {"0x7FFFFFFF", true, INT32_MAX},
        {"7K", false, 0},
        {"", false, 0},
        {"0x", false, 0},
        {"$", false, 0},
        {"-", false, 0},
        {" ", false, 0},
        {"7 ", false, 0},
        {"- 7", false, 0},
        {" 0x10", false, 0},
        {"-0x10", false, 0},
        {"2147483648", false, 0},
        {"-2147483649", false, 0},
        {"0x80000000", false, 0},
        {"99999999999999999999", false, 0},
        {"$g", false, 0},
    };
    for (const Case& c : cases) {
        // A value that no case yields, to show that a refused text leaves the caller's variable as
        // it was.
        int32_t value = 12345;
        EXPECT_EQ(tav::parse_ini_integer(c.text, value), c.ok) << '"' << c.text << '"';
        EXPECT_EQ(value, c.ok ? c.value : 12345) << '"' << c.text << '"';
    }
}

// Differs from the settings' notation in refusing 0x. Leading blanks may include tabs, but a
// trailing blank is still an error.
TEST(ParseInteger, TakesTheNotationOfTheCommandLineWithoutTheSettingsHexPrefix) {
    struct Case {
        const char* text;
        std::optional<int32_t> value;
    } cases[] = {
        {"3", 3},
        {" \t+3", 3},
        {"-$1f", -31},
        {"$7FFFFFFF", INT32_MAX},
        {"-2147483648", INT32_MIN},
        {"0x10", std::nullopt},
        {"2147483648", std::nullopt},
        {"3 ", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"$", std::nullopt},
        {"1e3", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tav::parse_integer(c.text), c.value) << '"' << c.text << '"';
}

class Ini : public ::testing::Test {
protected:
    // Only the path is made here; no file exists until a test writes one, and some tests rely on
    // that.
    void SetUp() override { path = dir.path_of("TAV.INI"); }
    tav_test::TempDir dir;
    std::string path;
    tav::AppSettings settings;
    tav::ScreenMetrics screen;
};

TEST_F(Ini, SectionsAndKeysCompareWithoutAsciiCase) {
    write_bytes(path, "top=9\r\n[Main]\r\nTop= 12\r\nname=a=b\r\n[MAIN]\r\nleft=3\r\n");
    tav::IniFile ini(path);
    EXPECT_EQ(ini.read_integer("main", "TOP", -1), 12);
    // The first equals sign ends the key, so the value may contain more of them.
    EXPECT_EQ(ini.read_string("mAiN", "name", "x"), "a=b");
    // The first section of a name counts; a key above every section belongs to none.
    EXPECT_EQ(ini.read_integer("main", "left", -1), -1);
    EXPECT_EQ(ini.read_string("other", "top", "dflt"), "dflt");
}

// As single bytes 0x41 and 0x61 are A and a, so folding byte by byte would make the two names
// equal. Case may be folded only outside double-byte characters.
TEST_F(Ini, TrailBytesOfDoubleByteCharactersAreNotFolded) {
    // 0x83 0x41 and 0x83 0x61 are two different katakana, not two cases of one name.
    write_bytes(path, "[s]\r\n\x83\x41=1\r\n");
    tav::IniFile ini(path);
    EXPECT_EQ(ini.read_integer("s", "\x83\x41", 0), 1);
    EXPECT_EQ(ini.read_integer("s", "\x83\x61", 0), 0);
}

// The name asked for is cut like the stored one: 127 k's and "xyz" meets the key of 130 k's
// because both shrink to the same 127. A short "k" still does not match as a mere beginning.
TEST_F(Ini, ValuesAreCutTo255BytesAndNamesTo127) {
    std::string long_key(130, 'k');
    write_bytes(path, "[s]\n" + long_key + "=" + std::string(300, 'v') + "\n");
    tav::IniFile ini(path);
    EXPECT_EQ(ini.read_string("s", std::string(127, 'k') + "xyz", ""), std::string(255, 'v'));
    EXPECT_EQ(ini.read_string("s", "k", "d"), "d");
}

TEST_F(Ini, MissingFileGivesDefaults) {
    tav::IniFile ini(dir.path_of("none.ini"));
    EXPECT_EQ(ini.read_integer("TAV", "sysver", -1), -1);
    EXPECT_EQ(ini.read_bool("option", "flag_use_hint1", 1), 1);
    EXPECT_EQ(ini.read_string("color", "vp1", "clTeal"), "clTeal");
}

// "x" is no integer and so gives the default, which is why c is read with both defaults. Any other
// non-zero number, -1 included, becomes exactly 1.
TEST_F(Ini, ReadBoolTakesAnyNonZeroIntegerAsTrue) {
    write_bytes(path, "[o]\na=5\nb=0\nc=x\nd=-1\n");
    tav::IniFile ini(path);
    EXPECT_EQ(ini.read_bool("o", "a", 0), 1);
    EXPECT_EQ(ini.read_bool("o", "b", 1), 0);
    EXPECT_EQ(ini.read_bool("o", "c", 1), 1);
    EXPECT_EQ(ini.read_bool("o", "c", 0), 0);
    EXPECT_EQ(ini.read_bool("o", "d", 0), 1);
}

// What stands up to the equals sign is kept and everything after it replaced, so "Top = 1" turns
// into "Top =-70" without the blank. Each line keeps its own kind of line break, and the
// unfinished "[x" is left alone.
TEST_F(Ini, WriteReplacesTheValueOnItsLineAndKeepsEveryOtherByte) {
    const std::string before =
        "; comment\n[main]\nTop = 1\n  junk line\n\n[option]\r\nflag=0\r\n[x\n";
    write_bytes(path, before);
    tav::IniFile ini(path);
    ini.write_integer("MAIN", "top", -70);
    ini.write_bool("option", "FLAG", 5);
    EXPECT_EQ(read_bytes(path),
              "; comment\n[main]\nTop =-70\n  junk line\n\n[option]\r\nflag=1\r\n[x\n");
}

// The new key goes after the last filled line, in front of the blank line that separates the
// sections. The file's last line has no line break and must get one first, or "y=3" would be
// joined to "x=1".
TEST_F(Ini, NewKeyGoesToTheEndOfItsSectionAndNewSectionToTheEndOfTheFile) {
    write_bytes(path, "[main]\r\ntop=1\r\n\r\n[option]\r\nx=1");
    tav::IniFile ini(path);
    ini.write_integer("main", "left", 2);
    ini.write_integer("option", "y", 3);
    ini.write_string("other", "sub1_top", "400");
    EXPECT_EQ(read_bytes(path),
              "[main]\r\ntop=1\r\nleft=2\r\n\r\n[option]\r\nx=1\r\ny=3\r\n"
              "[other]\r\nsub1_top=400\r\n");
}

// An existing file passes its line feed on to new lines; a new file starts with CR LF.
TEST_F(Ini, WritesKeepTheFilesLineBreaksAndCreateAMissingFile) {
    write_bytes(path, "[a]\nk=1\n");
    tav::IniFile ini(path);
    ini.write_integer("b", "k", 2);
    EXPECT_EQ(read_bytes(path), "[a]\nk=1\n[b]\nk=2\n");

    std::string fresh = dir.path_of("fresh.ini");
    tav::IniFile created(fresh);
    created.write_string("s", "k", "v");
    EXPECT_EQ(read_bytes(fresh), "[s]\r\nk=v\r\n");
}

// The value ends at its first line break. Without that, the rest would be read back as a [TAV]
// section with a version marker.
TEST_F(Ini, AValueCannotAddLinesOfItsOwn) {
    tav::IniFile ini(path);
    ini.write_string("main", "top", "1\r\n[TAV]\r\nsysver=1");
    EXPECT_EQ(ini.read_string("main", "top", ""), "1");
    EXPECT_EQ(ini.read_integer("TAV", "sysver", -1), -1);
}

// Unlike reading, which takes the first section of a name, erasing removes every section so named,
// whatever the case. A missing file is not created just to erase from it.
TEST_F(Ini, EraseSectionRemovesHeaderAndItsLinesOnly) {
    write_bytes(path,
                "[TAV]\r\nsysver=1\r\n[setdata]\r\nd1=a\r\nd2=b\r\n[Setdata]\r\nd3=c\r\n"
                "[option]\r\nbuffer=3\r\n");
    tav::IniFile ini(path);
    ini.erase_section("SETDATA");
    EXPECT_EQ(read_bytes(path), "[TAV]\r\nsysver=1\r\n[option]\r\nbuffer=3\r\n");

    std::string none = dir.path_of("none.ini");
    tav::IniFile missing(none);
    missing.erase_section("setdata");
    EXPECT_FALSE(std::filesystem::exists(none));
}

TEST_F(Ini, BatchWorksInMemoryAndAnAbandonedOneChangesNothing) {
    const std::string before = "[a]\r\nk=1\r\n";
    write_bytes(path, before);
    tav::IniFile ini(path);
    {
        // The batch gathers writes for as long as it lives. Leaving the block without commit()
        // drops them, also for later reads through the same object.
        tav::IniFile::Batch batch(ini);
        ini.write_integer("a", "k", 2);
        ini.write_string("b", "new", "x");
        EXPECT_EQ(ini.read_integer("a", "k", 0), 2) << "reads see the batch's own writes";
        EXPECT_EQ(read_bytes(path), before) << "nothing reaches the file before the commit";
    }  // left without commit()
    EXPECT_EQ(read_bytes(path), before);
    EXPECT_EQ(ini.read_integer("a", "k", 0), 1);
    EXPECT_EQ(ini.read_string("b", "new", "none"), "none");
    ini.write_integer("a", "k", 3);  // a later write starts from the file, not the abandoned batch
    EXPECT_EQ(read_bytes(path), "[a]\r\nk=3\r\n");
}

// Just the outermost batch touches the file. An inner commit hands its changes to the outer one,
// whose own commit or abandonment then decides about them.
TEST_F(Ini, NestedBatchesWriteOnceAtTheOutermostCommit) {
    write_bytes(path, "[a]\r\nk=1\r\n");
    tav::IniFile ini(path);
    {
        tav::IniFile::Batch outer(ini);
        ini.write_integer("a", "k", 2);
        {
            tav::IniFile::Batch inner(ini);
            ini.write_integer("a", "j", 5);
            inner.commit();
        }
        // The file still has its old content while reads already see both changes, so the values
        // come from memory.
        EXPECT_EQ(read_bytes(path), "[a]\r\nk=1\r\n") << "the inner commit writes nothing";
        EXPECT_EQ(ini.read_integer("a", "j", 0), 5);
        outer.commit();
    }
    EXPECT_EQ(read_bytes(path), "[a]\r\nk=2\r\nj=5\r\n");

    // An inner commit inside an abandoned outer batch is abandoned with it.
    {
        // The outer batch is left uncommitted on purpose; the 9 must disappear although the inner
        // batch was committed.
        tav::IniFile::Batch outer(ini);
        {
            tav::IniFile::Batch inner(ini);
            ini.write_integer("a", "k", 9);
            inner.commit();
        }
    }
    EXPECT_EQ(read_bytes(path), "[a]\r\nk=2\r\nj=5\r\n");
    EXPECT_EQ(ini.read_integer("a", "k", 0), 2);
}

TEST_F(Ini, CommittedBatchWithoutChangesLeavesTheFileAlone) {
    write_bytes(path, "[a]\r\nk=1\r\n");
    tav::IniFile ini(path);
    tav::IniFile::Batch batch(ini);
    EXPECT_EQ(ini.read_integer("a", "k", 0), 1);
    // Any write would fail and throw now.
    tav_test::fail_all({platform::FaultPoint::Write, platform::FaultPoint::Rename});
    EXPECT_NO_THROW(batch.commit());
    // fail_all stays in force until it is cleared, unlike the faults tied to a block, so this must
    // run before anything else writes.
    tav_test::clear_faults();
    EXPECT_EQ(read_bytes(path), "[a]\r\nk=1\r\n");
}

TEST_F(Ini, FailedWriteRaisesTheErrorWithThePathAndKeepsTheOldFile) {
    const std::string before = "[main]\r\ntop=1\r\n";
    write_bytes(path, before);
    tav::IniFile ini(path);
    {
        // Both steps of the replacement fail, so the test does not depend on which one is reached
        // first.
        tav_test::FailingPoints failing{platform::FaultPoint::Write, platform::FaultPoint::Rename};
        try {
            ini.write_integer("main", "top", 2);
            FAIL() << "no error raised";
        } catch (const tav::IniWriteError& error) {
            EXPECT_EQ(error.path(), path);
            EXPECT_EQ(std::string(error.what()), path + platform::cp932(" に書き込めません"));
        }
        EXPECT_THROW(ini.erase_section("main"), tav::IniWriteError);
    }
    EXPECT_EQ(read_bytes(path), before);
    // A listing of the folder shows that no half-made replacement file stays behind after the
    // failures.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"TAV.INI"});
}

TEST_F(Ini, ReadOnlyFileIsNotReplaced) {
    const std::string before = "[main]\r\ntop=1\r\n";
    write_bytes(path, before);
    // Replacing a file by rename needs rights on the folder, not on the file, so the refusal has
    // to come from IniFile's own check of the mode.
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    tav::IniFile ini(path);
    EXPECT_THROW(ini.write_integer("main", "top", 2), tav::IniWriteError);
    EXPECT_EQ(read_bytes(path), before);
}

TEST_F(Ini, ALinkStaysALinkAndTheFileItNamesGetsTheSettings) {
    namespace fs = std::filesystem;
    // A relative link to a file in another folder, and a link to that link.
    const std::string real = dir.file("elsewhere/real.ini", "[main]\r\ntop=1\r\n");
    // An unusual mode, so that the check below notices a replacement made with default
    // permissions.
    ASSERT_EQ(chmod(real.c_str(), 0640), 0);
    // A relative target is resolved from the link's own folder, so following the chain from
    // TAV.INI has to go by way of middle.ini into elsewhere.
    fs::create_symlink("elsewhere/real.ini", dir.path_of("middle.ini"));
    fs::create_symlink("middle.ini", path);

    tav::IniFile ini(path);
    ini.write_integer("main", "top", 2);
    // Saves without a window, so [main] keeps just its top line and the options are added behind
    // it, max_datanum1=1 among them.
    tav::save_settings(ini, settings, screen, nullptr);

    EXPECT_TRUE(fs::is_symlink(path));
    EXPECT_EQ(fs::read_symlink(path), "middle.ini");
    EXPECT_EQ(fs::read_symlink(dir.path_of("middle.ini")), "elsewhere/real.ini");
    const std::string content = read_bytes(real);
    EXPECT_EQ(content.rfind("[main]\r\ntop=2\r\n", 0), 0u) << content;
    EXPECT_NE(content.find("max_datanum1=1"), std::string::npos) << content;
    EXPECT_EQ(fs::status(real).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // The new content was made beside the file it replaces, and nothing is left over.
    EXPECT_EQ(
        std::distance(fs::directory_iterator(dir.path_of("elsewhere")), fs::directory_iterator()),
        1);
}

// Reading finds no file, but the write must create missing.ini, the name the link points to,
// instead of putting a plain file in the link's place.
TEST_F(Ini, ALinkThatNamesNothingGetsItsFileAndStaysALink) {
    namespace fs = std::filesystem;
    fs::create_symlink("missing.ini", path);
    tav::IniFile ini(path);
    ini.write_integer("main", "top", 2);
    EXPECT_TRUE(fs::is_symlink(path));
    std::string content;
    ASSERT_TRUE(platform::read_file(dir.path_of("missing.ini"), content));
    EXPECT_EQ(content.rfind("[main]\r\ntop=2\r\n", 0), 0u) << content;
}

// Covers a zero byte, bytes that are not valid text and a line of 1 MiB, far above the 255 bytes a
// value is cut to when read. The last line has no line break and must not gain one.
TEST_F(Ini, BinaryContentAndHugeLinesAreCarriedThrough) {
    std::string binary("\0\x01\xff\x81", 4);
    std::string huge(1 << 20, 'x');
    const std::string before = binary + "\n" + huge + "\n[main]\ntop=3\n" + binary;
    write_bytes(path, before);
    tav::IniFile ini(path);
    EXPECT_EQ(ini.read_integer("main", "top", 0), 3);
    ini.write_integer("main", "top", 4);
    EXPECT_EQ(read_bytes(path), binary + "\n" + huge + "\n[main]\ntop=4\n" + binary);
}

// --------------------------------------------------------------- load and save

class FakeWindow : public tav::WindowGeometry {
public:
    // The setters store the value and log it in one expression, so tests can check the order of
    // calls here and the final position in the fields.
    std::vector<std::string> calls;
    int t = 10, l = 20, w = 300, h = 40;
    void set_top(int v) override { calls.push_back("top " + std::to_string(t = v)); }
    void set_left(int v) override { calls.push_back("left " + std::to_string(l = v)); }
    void set_width(int v) override { calls.push_back("width " + std::to_string(w = v)); }
    void set_height(int v) override { calls.push_back("height " + std::to_string(h = v)); }
    int top() const override { return t; }
    int left() const override { return l; }
    int width() const override { return w; }
    int height() const override { return h; }
    // Logged only; the fields stay as they were, so a scaling shows up in calls alone.
    void scale(int n, int d) override {
        calls.push_back("scale " + std::to_string(n) + "/" + std::to_string(d));
    }
};

using Calls = std::vector<std::string>;

// The file's last change an hour ago, as a TAV.INI that has been there for a while.
void settle(const std::string& path) {
    // The first entry is the access time and the second the modification time, both in whole
    // seconds.
    const timespec times[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

TEST_F(Ini, TheFileIsReadOnceWhileItStaysTheSame) {
    write_bytes(path, "[TAV]\r\nsysver=1\r\n[option]\r\nbuffersize1=8\r\nmax_datanum1=4\r\n");
    // A file changed just now is read again for each key, so it has to look old before a single
    // reading can be expected.
    settle(path);
    tav_test::clear_faults();
    tav::IniFile ini(path);
    tav::load_settings(ini, settings, screen, nullptr);
    EXPECT_EQ(settings.buffer_kilobytes, 8);
    // This is a second IniFile on the same path, yet the count stays at 1: the reading is shared
    // by path and not held by one object.
    EXPECT_EQ(tav::IniFile(path).read_integer("TAV", "sysver", -1), 1);
    EXPECT_EQ(tav_test::seen(platform::FaultPoint::Open), 1) << "every key from one reading";

    // Its own write is what the next read finds, without reading it back; a batch reads
    // nothing either.
    ini.write_integer("option", "max_datanum1", 5);
    tav_test::clear_faults();
    EXPECT_EQ(ini.read_integer("option", "max_datanum1", -1), 5);
    {
        tav::IniFile::Batch batch(ini);
        ini.write_integer("option", "buffersize1", 16);
        EXPECT_EQ(ini.read_integer("option", "buffersize1", -1), 16);
        batch.commit();
    }
    EXPECT_EQ(ini.read_integer("option", "buffersize1", -1), 16);
    EXPECT_EQ(tav_test::seen(platform::FaultPoint::Open), 1) << "only the batch's replacement";

    // A change from outside, even of the same size, is seen at the next read; so is a file
    // put in its place, and one that is gone.
    const std::string changed = "[TAV]\r\nsysver=2\r\n";
    // From here on each change comes from outside the class, and the same ini object must notice
    // it without being told.
    write_bytes(path, changed);
    EXPECT_EQ(ini.read_integer("TAV", "sysver", -1), 2);
    write_bytes(path, "[TAV]\r\nsysver=3\r\n");
    // The content has the same length as before and the time is set back an hour, so neither size
    // nor a newer time gives the change away.
    settle(path);
    EXPECT_EQ(ini.read_integer("TAV", "sysver", -1), 3);
    write_bytes(dir.path_of("other"), "[TAV]\r\nsysver=4\r\n");
    settle(dir.path_of("other"));
    // The rename puts another file under the name, already complete and with an old time of its
    // own.
    std::filesystem::rename(dir.path_of("other"), path);
    EXPECT_EQ(ini.read_integer("TAV", "sysver", -1), 4);
    std::filesystem::remove(path);
    EXPECT_EQ(ini.read_integer("TAV", "sysver", -1), -1);
}

TEST_F(Ini, ASnapshotReadsAJustWrittenFileOnceAndSeesItsOwnWrites) {
    // Written this very moment: without a snapshot each key would read it again.
    write_bytes(path, "[TAV]\r\nsysver=1\r\n[option]\r\nbuffersize1=8\r\n");
    tav::IniFile ini(path);
    tav_test::clear_faults();
    {
        // While the snapshot lives, reads are answered from one reading of the file, even though
        // the file is too fresh for the usual reuse.
        const tav::IniFile::Snapshot snapshot(ini);
        tav::load_settings(ini, settings, screen, nullptr);
        EXPECT_EQ(ini.read_integer("TAV", "sysver", -1), 1);
        EXPECT_EQ(tav_test::seen(platform::FaultPoint::Open), 1);
        write_bytes(path, "[TAV]\r\nsysver=2\r\n");  // from outside: not seen meanwhile
        EXPECT_EQ(ini.read_integer("TAV", "sysver", -1), 1);
        // A write takes the file as it is now, and what it wrote is seen.
        ini.write_integer("option", "buffersize1", 4);
        EXPECT_EQ(ini.read_integer("option", "buffersize1", -1), 4);
        // The write started from the file on disk, so the outside change to sysver comes into view
        // together with the new buffer size.
        EXPECT_EQ(ini.read_integer("TAV", "sysver", -1), 2);
    }
    // Loaded before the outside change and the write, and not updated by either.
    EXPECT_EQ(settings.buffer_kilobytes, 8);
    EXPECT_EQ(read_bytes(path), "[TAV]\r\nsysver=2\r\n[option]\r\nbuffersize1=4\r\n");
    write_bytes(path, "[TAV]\r\nsysver=3\r\n");
    EXPECT_EQ(ini.read_integer("TAV", "sysver", -1), 3);
}

TEST_F(Ini, OnlyVersionMarkersLoadEveryDefault) {
    write_bytes(path, "[TAV]\r\nsysver=1\r\ntrgver=1\r\nprogver_h=1\r\nprogver_l=10\r\n");
    // Every field set here gets a value other than its default, so a load that skipped a missing
    // key would show. The status line hints are set to 0 because their default is 1.
    tav::AppSettings& s = settings;
    s.panel_colour = 1;
    s.stored_ppe = 1;
    s.window_stacking = 9;
    s.wait_without_events = s.no_beep_after_run = s.use_sub_icon = s.no_auto_scaling = 1;
    s.status_line_hints = 0;
    s.buffer_kilobytes = 50;
    s.data_set_count = 7;
    tav::IniFile ini(path);
    FakeWindow window;
    tav::load_settings(ini, settings, screen, &window);

    // The order of the calls is checked too, and no scaling may follow them.
    EXPECT_EQ(window.calls, (Calls{"top 185", "left 194", "width 760", "height 440"}));
    EXPECT_EQ(s.panel_colour, 0x808000u);
    EXPECT_EQ(s.stored_ppe, 96);
    EXPECT_EQ(s.window_stacking, 0);
    const uint8_t flags[] = {s.wait_without_events,
                             s.detect_run_errors,
                             s.skip_file_name_check,
                             s.allow_attribute_change,
                             s.no_beep_after_run,
                             s.no_end_message,
                             s.no_minimise_during_run,
                             s.allow_editing_during_run,
                             s.allow_force_stop,
                             s.auto_completion,
                             s.no_confirm_before_run,
                             s.no_icon_animation,
                             s.no_auto_scaling,
                             s.status_line_hints,
                             s.popup_hints,
                             s.fast_file_access,
                             s.use_sub_icon};
    // Index 13 is status_line_hints, the one flag of the list that is on by default. Fields added
    // to the list before it would shift this number.
    for (std::size_t i = 0; i < std::size(flags); ++i) EXPECT_EQ(flags[i], i == 13 ? 1 : 0) << i;
    EXPECT_EQ(s.buffer_kilobytes, 2);
    EXPECT_EQ(s.data_set_count, 1);
}

TEST_F(Ini, LoadReadsTheNotationKeepsLow16BitsAndScales) {
    write_bytes(path,
                "[color]\nvp1=clRed\n[main]\ntop=70000\nleft=-5\nwidth=$100\nheight=0x40\n"
                "ppe=96\n[option]\nbuffersize1=0x20\nmax_datanum1= 7\nflag_not_bep1=5\n"
                "flag_use_hint1=0\nflag_nt_file1=7K\nval_suf_app1=-1\n");
    // The file says 96, so the window is scaled by 120/96 after its position and size have been
    // set.
    screen.current_ppi = 120;
    tav::IniFile ini(path);
    FakeWindow window;
    tav::load_settings(ini, settings, screen, &window);
    // 70000 does not fit 16 bits: 70000 - 65536 = 4464. The small negative left survives as -5,
    // and $100 and 0x40 are hex for 256 and 64.
    EXPECT_EQ(window.calls,
              (Calls{"top 4464", "left -5", "width 256", "height 64", "scale 120/96"}));
    const tav::AppSettings& s = settings;
    EXPECT_EQ(s.panel_colour, 0x0000FFu);
    EXPECT_EQ(s.buffer_kilobytes, 32);
    EXPECT_EQ(s.data_set_count, 7);
    EXPECT_EQ(s.no_beep_after_run, 1);
    EXPECT_EQ(s.status_line_hints, 0);
    // "7K" is not a number, so the flag falls back to its default of 0.
    EXPECT_EQ(s.fast_file_access, 0);
    EXPECT_EQ(s.window_stacking, -1);
}

// The count of data sets is limited, not cut to 16 bits (40000 would wrap to none).
TEST_F(Ini, TheDataSetCountIsLimitedToItsRange) {
    // 65539 is the telling case: cut to 16 bits it would pass as a plausible 3, but it must become
    // 9999. Negative counts end at 0.
    const std::pair<const char*, int> cases[] = {{"12", 12},      {"9999", 9999},  {"10000", 9999},
                                                 {"40000", 9999}, {"65539", 9999}, {"-3", 0}};
    for (const auto& [stored, read] : cases) {
        write_bytes(path, std::string("[option]\nmax_datanum1=") + stored + "\n");
        tav::IniFile ini(path);
        tav::load_settings(ini, settings, screen, nullptr);
        EXPECT_EQ(settings.data_set_count, read) << stored;
    }
}

TEST_F(Ini, NoScalingWithFlagNotAfcOrEqualMetrics) {
    screen.current_ppi = 120;
    write_bytes(path, "[main]\nppe=96\n[option]\nflag_not_afc1=1\n");
    FakeWindow window;
    tav::IniFile ini(path);
    tav::load_settings(ini, settings, screen, &window);
    // Four calls are the position and size alone, so nothing was scaled although 96 and 120
    // differ.
    EXPECT_EQ(window.calls.size(), 4u);

    // The flag is gone from the file and so back at its default; equal resolutions are now the
    // sole reason for not scaling.
    write_bytes(path, "[main]\nppe=120\n");
    FakeWindow same;
    tav::load_settings(ini, settings, screen, &same);
    EXPECT_EQ(same.calls.size(), 4u);
}

TEST_F(Ini, SaveWritesMainAndOptionInTheirOrder) {
    tav::AppSettings& s = settings;
    s.window_stacking = 2;
    s.no_beep_after_run = 1;
    s.use_sub_icon = 1;
    s.buffer_kilobytes = 100;
    s.data_set_count = 4;
    // The 72 must not reach the file: ppe is taken from the screen's current value, here 120.
    s.stored_ppe = 72;  // never written back
    screen.current_font_ascent = 13;
    screen.current_ppi = 120;
    FakeWindow window;
    tav::IniFile ini(path);
    tav::save_settings(ini, settings, screen, &window);
    // The whole file is compared, so a new option or a changed order has to be entered here as
    // well. There is no language1 line, since none was in the file and no language was chosen.
    EXPECT_EQ(read_bytes(path),
              "[main]\r\ntop=10\r\nleft=20\r\nwidth=300\r\nheight=40\r\nfsf=13\r\nppe=120\r\n"
              "[option]\r\nval_suf_app1=2\r\nflag_wat_app1=0\r\nflag_run_err1=0\r\n"
              "flag_not_cof1=0\r\nflag_chg_atr1=0\r\nflag_not_bep1=1\r\nflag_not_mes1=0\r\n"
              "flag_not_ico1=0\r\nflag_adr_chg1=0\r\nflag_adm_ssp1=0\r\nflag_acover1=0\r\n"
              "flag_not_dtl1=0\r\nflag_not_anime1=0\r\nflag_not_afc1=0\r\nflag_use_hint1=1\r\n"
              "flag_use_hins1=0\r\nflag_nt_file1=0\r\nflag_use_sub1=1\r\nflag_not_log1=0\r\nflag_"
              "watch_err1=0\r\n"
              "buffersize1=100\r\nmax_datanum1=4\r\n");
}

// The flag is read as 5, held as 1 and stored as 1. The colour is loaded but not saved, so its
// line keeps the name clRed, and without a window no position is written.
TEST_F(Ini, SaveAfterLoadNormalisesFlagsAndLeavesColourAndMarkers) {
    const std::string head = "[TAV]\r\nsysver=1\r\n[color]\r\nvp1=clRed\r\n";
    write_bytes(path, head + "[option]\r\nflag_not_bep1=5\r\n");
    tav::IniFile ini(path);
    tav::load_settings(ini, settings, screen, nullptr);
    tav::save_settings(ini, settings, screen, nullptr);
    std::string after = read_bytes(path);
    EXPECT_EQ(after.substr(0, head.size()), head);
    EXPECT_NE(after.find("\r\nflag_not_bep1=1\r\n"), std::string::npos) << after;
    EXPECT_EQ(after.find("top="), std::string::npos) << after;
}

TEST_F(Ini, FailedSaveRaisesAndStopsAtTheFirstWrite) {
    write_bytes(path, "[TAV]\r\nsysver=1\r\n");
    tav::IniFile ini(path);
    // The faults cover the whole save, so its error must reach the caller, and the file must still
    // hold its old bytes.
    tav_test::FailingPoints failing{platform::FaultPoint::Write, platform::FaultPoint::Rename};
    EXPECT_THROW(tav::save_settings(ini, settings, screen, nullptr), tav::IniWriteError);
    EXPECT_EQ(read_bytes(path), "[TAV]\r\nsysver=1\r\n");
}

TEST_F(Ini, SubIconPositionOnlyWithASubIcon) {
    tav::IniFile ini(path);
    // A null window stands for no sub icon: loading does nothing, and saving must not even create
    // the file.
    tav::load_sub_icon_position(ini, nullptr);
    tav::save_sub_icon_position(ini, nullptr);
    EXPECT_FALSE(std::filesystem::exists(path));

    FakeWindow icon;
    tav::load_sub_icon_position(ini, &icon);
    EXPECT_EQ(icon.calls, (Calls{"top 400", "left 400"}));
    // The fields are set directly, as if the user had moved the icon, without adding to the logged
    // calls.
    icon.t = 12;
    icon.l = 34;
    tav::save_sub_icon_position(ini, &icon);
    EXPECT_EQ(read_bytes(path), "[other]\r\nsub1_top=12\r\nsub1_left=34\r\n");
}

// Red sits in the lowest byte, so clRed is 0x0000FF and clNavy 0x800000. Names match without
// regard to case but must be complete, which is why "clTea" fails. Numbers may be given in hex
// with $ or in decimal: 65280 is 0xFF00.
TEST(ColourFromText, NamesAndIntegers) {
    struct Case {
        const char* text;
        bool ok;
        uint32_t colour;
    } cases[] = {
        {"clTeal", true, 0x808000},
        {"CLRED", true, 0x0000FF},
        {"clNavy", true, 0x800000},
        {"clWhite", true, 0xFFFFFF},
        {"clBtnFace", true, 0xC0C0C0},
        {"clWindow", true, 0xFFFFFF},
        {"clWindowText", true, 0},
        {"$0000FF", true, 0xFF},
        {"65280", true, 0xFF00},
        {"clTea", false, 0},
        {"", false, 0},
        {"red", false, 0},
    };
    for (const Case& c : cases) {
        // Marks the variable as untouched; a refused text must leave it at this value.
        uint32_t colour = 0xDEAD;
        EXPECT_EQ(tav::colour_from_text(c.text, colour), c.ok) << c.text;
        EXPECT_EQ(colour, c.ok ? c.colour : 0xDEADu) << c.text;
    }
}

TEST_F(Ini, UnknownPanelColourFallsBackToTeal) {
    write_bytes(path, "[color]\nvp1=purple-ish\n");
    // Starts from a colour that is not teal, so the load itself must have set the fallback.
    settings.panel_colour = 0;
    tav::IniFile ini(path);
    tav::load_settings(ini, settings, screen, nullptr);
    EXPECT_EQ(settings.panel_colour, 0x808000u);
}

}  // namespace
