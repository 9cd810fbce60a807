// What the README shows of the command line is what the built program prints, byte for byte:
// the usage, and a dry run with its rows, its # lines and its summary.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "helpers/program.h"
#include "helpers/support.h"

namespace {

// Each test holds the expected text once, as a literal, and compares it both with the program's
// output and with the README. A change of wording therefore has to be made in three places: the
// program, the README and the literal here.
class DocumentedOutput : public ::testing::Test, protected tav_test::ProgramFolder {
protected:
    // Standard output and error of TAV run in English with the program folder as its current
    // folder.
    tav_test::Outcome run_in_english(const std::vector<std::string>& arguments) {
        // LC_ALL takes precedence over LANG, so it has to go before LANG can choose English.
        unsetenv("LC_ALL");
        setenv("LANG", "en_US.UTF-8", 1);
        tav_test::Outcome outcome = run(arguments, true);
        // From here on LC_ALL is C.UTF-8 whatever it was before. It overrides the LANG set above,
        // which stays as it is, so later runs in this process do not turn English.
        setenv("LC_ALL", "C.UTF-8", 1);
        return outcome;
    }
    // The block has to fill a fenced block exactly: the fences stand directly before and after it,
    // and the opening one carries no language name. Each text passed in must therefore end with a
    // line break, or the closing fence would not be found on a line of its own.
    static void expect_in_readme(const std::string& block) {
        const std::string readme = tav_test::read_bytes(TAV_SOURCE_DIR "/README.md");
        EXPECT_NE(readme.find("```\n" + block + "```\n"), std::string::npos)
            << "the README does not show this block:\n"
            << block;
    }
};

TEST_F(DocumentedOutput, TheDryRunPrintsWhatTheReadmeShows) {
    const std::string documented =
        "# Left out: the name has no code page 932 form (it cannot be given to a program): "
        "in/caf\xc3\xa9.txt\n"
        "/bin/cp -p in/a.txt backup/\n"
        "/bin/cp -p 'in/it'\\''s here.txt' backup/\n"
        "# No file matches: missing/*.jpg\n"
        "# Files: 2\n"
        "# Time limit: 60 seconds for each program (a program that runs longer is ended)\n"
        "# Files left out: 1 (their names cannot be given to a program, so they are not "
        "started)\n"
        "# Entries that find nothing: 1\n";
    // The fields become the parts of a printed line in this order: program, cmd_before, the file,
    // cmd_after. For the first file that gives "/bin/cp -p in/a.txt backup/".
    tav::DataSetRecord set = record(1);
    tav::set_field_text(set.program, "/bin/cp");
    tav::set_field_text(set.cmd_before, "-p");
    tav::set_field_text(set.cmd_after, "backup/");
    // A semicolon separates the two entries. Both are relative, which works because the run has
    // the program folder as its current folder, and the output shows them just as relative.
    tav::set_field_text(set.target_group, "in/*.txt;missing/*.jpg");
    // A limit has to be set for the "# Time limit" line to read 60 seconds.
    set.time_limit = 60;
    write_ini(std::string(tav_test::kCurrentMarkers) + "[option]\r\nmax_datanum1=1\r\n");
    write_records({set});
    dir.file("in/a.txt", "a");
    // The blank and the apostrophe make quoting necessary, while in/a.txt is printed bare.
    dir.file("in/it's here.txt", "b");
    dir.file("in/caf\xc3\xa9.txt", "c");
    const tav_test::Outcome dry = run_in_english({"-n", "1"});
    EXPECT_EQ(dry.status, 0);
    // The whole output is compared, so one additional line or a changed order fails the test.
    EXPECT_EQ(dry.messages, documented);
    expect_in_readme(documented);
}

TEST_F(DocumentedOutput, TheUsageIsWhatTheReadmeShows) {
    // Adjacent pieces are joined by the compiler, and a line of output ends only at \n. "only for
    // those that " and "arrive\n" are thus one line, although the source breaks it.
    const std::string documented =
        "Usage: TAV [data set number | option]\n"
        "\n"
        "  (no argument)         opens the windows\n"
        "  N                     runs data set N without a window and ends\n"
        "  -n N, --dry-run N     shows what data set N would start (starts nothing):\n"
        "                        one file a line, the arguments quoted for a shell,\n"
        "                        what is not started as # lines, then the count (sh can run it)\n"
        "  --resume N            runs data set N only for the files that did not end with\n"
        "                        status 0 in its last run in TAV.LOG and the resumes of that run\n"
        "  --resume N -n         shows what that resume would start\n"
        "  --watch N             runs data set N, then watches the folders of its entries and\n"
        "                        starts it for each file that arrives (Ctrl-C ends it)\n"
        "  --watch-new N         starts nothing for the files there now, only for those that "
        "arrive\n"
        "  --list                shows the number and title of every stored data set\n"
        "  --version             shows the version\n"
        "  -h, --help            shows this text\n"
        "  --                    ends the options (a data set number follows)\n"
        "\n"
        "N is a decimal number, or $ followed by a hexadecimal number (no sign, no blanks).\n"
        "A program named without a folder is looked up in the folders of PATH only (a program\n"
        "in the current folder is written ./name). Started programs get an empty standard "
        "input.\n"
        "When standard error is a terminal, the messages, the result and \"Continue?\" go "
        "there.\n"
        "The run log is TAV.LOG in the data folder (older ones TAV.LOG.1 to TAV.LOG.5).\n"
        "\n"
        "Limits: a file whose name has no code page 932 form (\xe3\x80\x9c, \xe2\x88\x92, "
        "\xc3\xa9, a name that is not valid\n"
        "UTF-8) or holds \\ cannot be given to a program and is not started. The result counts\n"
        "them as \"excluded\", the run log names them on # excluded lines, the dry run on # "
        "lines.\n"
        "Paths are at most 259 bytes.\n"
        "\n"
        "Exit status:\n"
        "  0  the run ended normally (also after answering \"No\" to \"Continue?\")\n"
        "  1  the run was refused or failed, or the output could not be written\n"
        "  2  a usage error (an unknown option, a wrong data set number)\n"
        "A run stopped by a signal ends by that signal (the shell shows 128 + its number).\n"
        "\n"
        "Report faults to: tav@example.org\n";
    const tav_test::Outcome help = run_in_english({"--help"});
    EXPECT_EQ(help.status, 0);
    // The address is the build's; the README shows the default one.
    std::string usage = help.messages;
    const std::string address = TAV_REPORT_ADDRESS;
    // rfind takes the last occurrence, as the address stands at the end of the usage. If it is not
    // found, the text stays unchanged and the comparison below shows the difference.
    if (const std::size_t at = usage.rfind(address); at != std::string::npos)
        usage.replace(at, address.size(), "tav@example.org");
    EXPECT_EQ(usage, documented);
    expect_in_readme(documented);
}

}  // namespace
