// The editor's rules on a real TAV.DAT in a temporary program folder, with scripted boxes
// and a scripted file dialog.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <memory>

#include "app/core/context.h"
#include "app/core/help.h"
#include "app/core/messages.h"
#include "app/core/paths.h"
#include "app/core/settings.h"
#include "app/editor/editor.h"
#include "helpers/faults.h"
#include "helpers/support.h"
#include "platform/platform.h"

namespace {

using tav::Box;
using tav::BoxKind;
using tav::DataSetRecord;
using tav::DataSetRules;
using tav::RadioGroup;
using tav::TextField;

// The editor holds its texts and captions in code page 932 while the literals here are UTF-8, so
// expected Japanese strings go through this before they are compared.
std::string cp(std::string_view s) { return platform::cp932(s); }

// Stands in for the help window and keeps the topic of each jump. The topic is copied into a
// string because a string_view need not outlive the call.
class RecordingHelp final : public tav::HelpViewer {
public:
    std::vector<std::string> topics;
    void jump(std::string_view, std::string_view topic) override { topics.emplace_back(topic); }
    void contents(std::string_view) override {}
    void context_number(std::string_view, int) override {}
    void keyword_search(std::string_view) override {}
    void help_on_help() override {}
    void quit() override {}
};

// Gives each test its own folder with a fresh TAV.DAT of three records, and an editor already
// opened on it in data set mode.
class EditorRules : public ::testing::Test {
protected:
    // The order matters: set_program_dir fills in the paths that the file is then written to, and
    // the boxes must be in the context before the editor runs, so that its questions get scripted
    // answers.
    void SetUp() override {
        tav::set_program_dir(context.paths, dir.path() + "/");
        context.settings = tav::AppSettings{};
        context.settings.data_set_count = 3;
        std::ofstream out(context.paths.dat_path, std::ios::binary | std::ios::trunc);
        for (int n = 1; n <= 3; ++n) {
            DataSetRecord r{};
            r.number = static_cast<int16_t>(n);
            tav::init_data_set(r);
            tav::set_field_text(r.title, "DS " + std::to_string(n));
            tav::set_field_text(r.program, "/bin/prog" + std::to_string(n));
            out.write(reinterpret_cast<const char*>(&r), sizeof r);
        }
        // Closing flushes the stream. Without it the editor could open a file whose records are
        // still in the buffer.
        out.close();
        context.boxes = &boxes;
        editor.prepare_data_set_mode();
        editor.on_show();
    }
    // Runs before the members are destroyed, so the settings file is let go while its folder still
    // exists. Clearing the faults keeps a failure set up by one test from reaching the next.
    void TearDown() override {
        context.settings_file.reset();
        tav_test::clear_faults();
    }

    // Reads record n, counted from 1, back from the disk and not from the editor, so it shows what
    // was really written. Record 2 starts at offset 1 * sizeof r.
    DataSetRecord stored(int n) {
        std::string bytes = tav_test::read_bytes(context.paths.dat_path);
        DataSetRecord r{};
        EXPECT_GE(bytes.size(), static_cast<std::size_t>(n) * sizeof r);
        // EXPECT_GE reports a short file but does not stop the test, so this second check is what
        // keeps memcpy inside the bytes. A zeroed record is returned then.
        if (bytes.size() >= static_cast<std::size_t>(n) * sizeof r)
            std::memcpy(&r, bytes.data() + (n - 1) * sizeof r, sizeof r);
        return r;
    }
    // Stops one short of kBoxes: the last box keeps its state.
    void untick_all() {
        for (std::size_t i = 0; i < tav::kBoxes - 1; ++i)
            editor.set_box(static_cast<Box>(i), false);
    }

    // Members are destroyed in reverse order, so the folder goes last, after the editor and the
    // context that use files in it.
    tav_test::TempDir dir;
    tav::AppContext context;
    tav::ScriptedBoxes boxes;
    tav::ScriptedFileDialog dialog;
    // Works on this context and dialog, which is why both are declared before it and why tests can
    // change settings, help or answers after the editor is made.
    DataSetRules editor{context, dialog};
};

TEST_F(EditorRules, OpeningShowsTheNumberedDataSetUnchanged) {
    EXPECT_EQ(editor.shown_number(), 1);
    EXPECT_EQ(editor.text(TextField::title), "DS 1");
    EXPECT_EQ(editor.text(TextField::program), "/bin/prog1");
    // Filling the fields from a record does not count as a change by the user.
    EXPECT_EQ(editor.data_changed(), 0);
    EXPECT_EQ(editor.caption(), cp("データセット"));
    EXPECT_EQ(editor.close_caption(), cp("中止(&A)"));
    EXPECT_TRUE(boxes.boxes.empty());
}

// With three data sets stored, the highest number that can be chosen is 4, the new one, so 12 is
// brought down to it.
TEST_F(EditorRules, NumberAboveTheNewDataSetMovesToItWithItsOwnTitle) {
    editor.set_number(12);
    EXPECT_EQ(editor.number(), 4);
    EXPECT_EQ(editor.shown_number(), 4);
    EXPECT_EQ(editor.text(TextField::title), "Title 4");
    EXPECT_EQ(editor.text(TextField::program), "");
    EXPECT_EQ(editor.data_changed(), 0);
    // Opened again on the new data set: the record of a new data set, titled from 1.
    editor.on_show();
    EXPECT_EQ(editor.text(TextField::title), "Title 1");
    EXPECT_TRUE(boxes.boxes.empty());
}

struct NumberChangeCase {
    const char* name;
    bool data_set_mode;
    // Scripted even when no question is expected; the run mode case leaves it unused.
    int answer;
    bool asked;
    bool stored;
};

// Lets GoogleTest name the case in a failure message instead of dumping the bytes of the struct.
void PrintTo(const NumberChangeCase& c, std::ostream* os) { *os << c.name; }

class NumberChange : public EditorRules, public ::testing::WithParamInterface<NumberChangeCase> {};

// Changes the title of data set 2 and moves on to 3. In data set mode this asks first: Yes writes
// record 2 and says so, No drops the change. Run mode asks nothing and writes nothing. The editor
// ends on an unchanged data set 3 each time.
TEST_P(NumberChange, ChangedFieldsAreOfferedForStoringOnlyInDataSetMode) {
    const NumberChangeCase& c = GetParam();
    // SetUp has already opened the editor in data set mode, so run mode has to be prepared and the
    // editor shown again.
    if (!c.data_set_mode) {
        editor.prepare_run_mode();
        editor.on_show();
    }
    // Nothing has been changed yet, so this first move asks no question and uses up no answer.
    editor.set_number(2);
    editor.set_text(TextField::title, "changed");
    boxes.answers = {c.answer};
    editor.set_number(3);

    std::vector<std::string> expected;
    if (c.asked) expected.push_back(cp("このデータを書込みますか？"));
    if (c.stored) expected.push_back(cp("　書込みました。　"));
    EXPECT_EQ(boxes.texts(), expected);
    EXPECT_EQ(tav::field_text(stored(2).title), c.stored ? "changed" : "DS 2");
    EXPECT_EQ(editor.shown_number(), 3);
    EXPECT_EQ(editor.text(TextField::title), "DS 3");
    EXPECT_EQ(editor.data_changed(), 0);
}

// The lambda makes the case name part of the test name, so those names may hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Modes, NumberChange,
    ::testing::Values(NumberChangeCase{"DataSetYes", true, tav::kYes, true, true},
                      NumberChangeCase{"DataSetNo", true, tav::kNo, true, false},
                      NumberChangeCase{"RunMode", false, tav::kYes, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// 50 lies beyond the new data set 4. After the first No the number is corrected to 4, and as the
// title still counts as changed, that brings the question a second time. Hence two answers are
// scripted.
TEST_F(EditorRules, AnsweredNoBeyondTheEndIsAskedAgainForTheCorrectedNumber) {
    editor.set_text(TextField::title, "changed");
    boxes.answers = {tav::kNo, tav::kNo};
    editor.set_number(50);
    EXPECT_EQ(boxes.texts(), std::vector<std::string>(2, cp("このデータを書込みますか？")));
    EXPECT_EQ(editor.number(), 4);
    EXPECT_EQ(editor.shown_number(), 4);
    EXPECT_EQ(editor.text(TextField::title), "Title 4");
}

// Attribute mode 2 needs a relation, a file type and an attribute. Storing with none of them
// ticked sets one default for each, with a box per correction in this order, and then writes:
// three corrections and one notice make four boxes.
TEST_F(EditorRules, SetWithMatAndNothingTickedCorrectsInOrderAndStores) {
    editor.set_radio(RadioGroup::attribute_mode, 2);
    untick_all();
    editor.store_clicked();

    ASSERT_EQ(boxes.boxes.size(), 4u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(boxes.boxes[i].kind, BoxKind::InfoBeep);
    EXPECT_EQ(boxes.boxes[0].text,
              cp("　　ＭＡＴ指定がされていません。\r\n自動的に「完全－完全」を設定します。"));
    EXPECT_EQ(
        boxes.boxes[1].text,
        cp("ファイルタイプ属性が指定されていません。\r\n　　自動的に「ファイル」を設定します。"));
    EXPECT_EQ(boxes.boxes[2].text,
              cp("ファイル属性が指定されていません。\r\n　自動的に「通常」を設定します。"));
    EXPECT_EQ(boxes.boxes[3].kind, BoxKind::Info);
    EXPECT_EQ(boxes.boxes[3].text, cp("　書込みました。　"));

    DataSetRecord r = stored(1);
    EXPECT_EQ(int(r.number), 1);
    EXPECT_EQ(r.attr_mode, 2);
    // Each default is the lowest bit of its word, and it goes into the words for files,
    // directories and volumes alike, so all seven words read 1.
    const MatFilter m = r.mat_filter;
    for (uint16_t word : {m.types, m.attr_f, m.attr_d, m.attr_v, m.modes_f, m.modes_d, m.modes_v})
        EXPECT_EQ(word, 1);
    EXPECT_EQ(editor.data_changed(), 0);
    // A successful store turns the button from 中止, shown on opening, into 終了.
    EXPECT_EQ(editor.close_caption(), cp("終了(&E)"));
}

// Unlike the store button, a Yes to the question on a number change writes the fields as they
// stand: mode 2 is stored with empty words, and the question and the notice are the only boxes.
TEST_F(EditorRules, StoreThroughTheNumberQuestionMakesNoCorrections) {
    editor.set_radio(RadioGroup::attribute_mode, 2);
    untick_all();
    boxes.answers = {tav::kYes};
    editor.set_number(2);
    EXPECT_EQ(boxes.texts(), (std::vector<std::string>{cp("このデータを書込みますか？"),
                                                       cp("　書込みました。　")}));
    DataSetRecord r = stored(1);
    EXPECT_EQ(r.attr_mode, 2);
    EXPECT_EQ(int(r.mat_filter.types), 0);
    EXPECT_EQ(int(r.mat_filter.attr_f), 0);
    EXPECT_EQ(int(r.mat_filter.modes_f), 0);
}

// Clear fills the fields with defaults titled after the shown number and marks them as changed,
// but leaves the file alone until a store.
TEST_F(EditorRules, ClearShowsDefaultsWritesNothingAndEndAsks) {
    std::string before = tav_test::read_bytes(context.paths.dat_path);
    editor.set_number(2);
    editor.clear_clicked();
    EXPECT_EQ(editor.text(TextField::title), "Title 2");
    EXPECT_EQ(editor.text(TextField::program), "");
    EXPECT_EQ(editor.data_changed(), 1);
    EXPECT_EQ(tav_test::read_bytes(context.paths.dat_path), before);

    // This question asks whether to end without writing, so No keeps the editor open and Yes drops
    // the changes. In the question on a number change, Yes means write.
    boxes.answers = {tav::kNo, tav::kYes};
    EXPECT_EQ(editor.close_clicked(), DataSetRules::Close::Stay);
    EXPECT_EQ(editor.close_clicked(), DataSetRules::Close::Cancel);
    EXPECT_EQ(boxes.texts(),
              std::vector<std::string>(2, cp("このデータを書込まずに終了しますか？")));
    EXPECT_EQ(tav_test::read_bytes(context.paths.dat_path), before);
}

// A clear that took effect would put "Title 4" back; the typed title shows that it did not.
TEST_F(EditorRules, ClearOnTheNewDataSetDoesNothing) {
    editor.set_number(4);
    editor.set_text(TextField::title, "typed");
    editor.clear_clicked();
    EXPECT_EQ(editor.text(TextField::title), "typed");
}

// The same changed title would bring up the question in data set mode. Here closing returns Cancel
// at once.
TEST_F(EditorRules, EndAndNumberChangeAskNothingInRunMode) {
    editor.prepare_run_mode();
    editor.on_show();
    editor.set_text(TextField::title, "changed");
    EXPECT_EQ(editor.close_clicked(), DataSetRules::Close::Cancel);
    EXPECT_TRUE(boxes.boxes.empty());
}

// The boxes are emptied under mode 1, so the ticks found afterwards come from the switch to mode
// 0. It ticks the attribute boxes and disables them, and a store then writes words with all their
// bits set.
TEST_F(EditorRules, NotUsedTicksEveryAttributeBoxAndStoresTheFullWords) {
    editor.set_radio(RadioGroup::attribute_mode, 1);
    untick_all();
    editor.set_radio(RadioGroup::attribute_mode, 0);
    for (std::size_t i = 0; i < tav::kAttributeBoxes; ++i) {
        EXPECT_TRUE(editor.box(static_cast<Box>(i)));
        EXPECT_FALSE(editor.states().attribute_boxes[i]);
    }
    editor.store_clicked();
    DataSetRecord r = stored(1);
    EXPECT_EQ(int(r.attr_mask), 0x3F);
    EXPECT_EQ(int(r.mat_filter.types), 7);
    EXPECT_EQ(int(r.mat_filter.attr_f), 0x1F);
    EXPECT_EQ(r.attr_mode, 0);
}

TEST_F(EditorRules, BoxesMapToEveryWordWhateverTheMode) {
    for (int mode : {1, 2}) {
        editor.set_radio(RadioGroup::attribute_mode, mode);
        untick_all();
        for (Box b : {Box::normal, Box::hidden, Box::directory, Box::volume, Box::full_full,
                      Box::part_part})
            editor.set_box(b, true);
        DataSetRecord r{};
        editor.collect_data_set(r);
        // Hidden gives 0x02, directory 0x10 and volume 0x08, together 0x1A. The ticked normal box
        // has no bit in this word; it appears as 0x01 in attr_f below.
        EXPECT_EQ(int(r.attr_mask), 0x02 + 0x10 + 0x08);
        // Directory is 0x02 and volume 0x04 here, other bits than the same boxes have in
        // attr_mask.
        EXPECT_EQ(int(r.mat_filter.types), 0x02 + 0x04);
        EXPECT_EQ(int(r.mat_filter.attr_f), 0x01 + 0x04);
        EXPECT_EQ(int(r.mat_filter.attr_v), int(r.mat_filter.attr_f));
        // Full-full is 0x01 and part-part 0x08.
        EXPECT_EQ(int(r.mat_filter.modes_d), 0x01 + 0x08);
        EXPECT_EQ(r.attr_mode, mode);
    }
}

// The record carries words for both modes at once. Mode 1 fills the attribute boxes from
// attr_mask, so file and volume stay empty although types names them; mode 2 fills them from types
// and attr_f. The relation boxes follow modes_f in either mode.
TEST_F(EditorRules, ShownBoxesComeFromTheWordsOfTheRecordsMode) {
    struct Case {
        uint8_t attr_mode;
        std::vector<Box> ticked;
    };
    DataSetRecord r{};
    r.number = 2;
    tav::init_data_set(r);
    r.attr_mask = 0x01 | 0x20;          // R, A
    r.mat_filter.types = 0x01 | 0x04;   // F, V
    r.mat_filter.attr_f = 0x02 | 0x10;  // R, A
    r.mat_filter.modes_f = 0x04;        // 一部－完全
    for (const Case& c : {Case{1, {Box::read_only, Box::archive}},
                          Case{2, {Box::read_only, Box::archive, Box::file, Box::volume}}}) {
        r.attr_mode = c.attr_mode;
        editor.show_data_set(r);
        for (std::size_t i = 0; i < tav::kAttributeBoxes; ++i) {
            bool expected =
                std::find(c.ticked.begin(), c.ticked.end(), static_cast<Box>(i)) != c.ticked.end();
            EXPECT_EQ(editor.box(static_cast<Box>(i)), expected)
                << "mode " << int(c.attr_mode) << " box " << i;
        }
        EXPECT_TRUE(editor.box(Box::part_full));
        EXPECT_FALSE(editor.box(Box::full_full));
    }
}

// Mode 0 closes the attribute boxes, mode 1 opens them except 0 and 5, and mode 2 opens those two
// and the relation group as well.
TEST_F(EditorRules, EnablingRulesFollowTheRadioItems) {
    struct Case {
        int attr;
        bool n_and_f, others, relations, group;
    };
    for (const Case& c : {Case{0, false, false, false, false}, Case{1, false, true, false, true},
                          Case{2, true, true, true, true}}) {
        editor.set_radio(RadioGroup::attribute_mode, c.attr);
        const tav::ControlStates& s = editor.states();
        EXPECT_EQ(s.attribute_boxes[0], c.n_and_f) << c.attr;
        EXPECT_EQ(s.attribute_boxes[5], c.n_and_f) << c.attr;
        for (std::size_t i : {1, 2, 3, 4, 6, 7})
            EXPECT_EQ(s.attribute_boxes[i], c.others) << c.attr;
        EXPECT_EQ(s.relation_group, c.relations);
        EXPECT_EQ(s.attribute_group, c.group);
    }
    EXPECT_FALSE(editor.states().linked_name);
    editor.set_radio(RadioGroup::use_linked, 1);
    EXPECT_TRUE(editor.states().linked_name && editor.states().browse_linked_name &&
                editor.states().linked_position);
    editor.choose_wait_for_time();
    EXPECT_TRUE(editor.states().wait_seconds);
    editor.choose_wait_for_answer();
    EXPECT_FALSE(editor.states().wait_seconds);
}

// A name is taken if converting it to code page 932 and back gives the same text. A yen sign turns
// into the byte of a backslash and would name another file, so it is refused. On refusal the
// output string keeps its old value.
TEST(DialogFileName, OnlyANameThatReadsBackAsItselfIsTaken) {
    struct Case {
        std::string utf8;
        bool taken;
    };
    const Case cases[] = {
        {"/data/plain.txt", true},
        {"/data/表示 名.txt", true},
        {"/data/back\\slash.txt", true},
        {"/data/price¥100.txt", false},  // would read back with a backslash
        {"/data/café.txt", false},       // no code page 932 form at all
        {"/data/emoji\xF0\x9F\x98\x80.txt", false},
    };
    for (const Case& c : cases) {
        std::string name = "unchanged";
        EXPECT_EQ(tav::cp932_file_name(c.utf8, name), c.taken) << c.utf8;
        EXPECT_EQ(name, c.taken ? cp(c.utf8) : "unchanged") << c.utf8;
    }
}

// Blanks inside an entry belong to the file name and stay. Empty entries keep their separators, so
// " ; x ;; y " becomes ";x;;y", and a tab does not count as a blank.
TEST(TargetGroupBlanks, OnlyBlanksAroundSeparatorsAndAtTheEndsGo) {
    const std::pair<std::string, std::string> cases[] = {
        {"/home/me/my dir/*.txt", "/home/me/my dir/*.txt"},
        {"  a b.txt ;  c  d.txt  ", "a b.txt;c  d.txt"},
        {" ; x ;; y ", ";x;;y"},
        {"   ", ""},
        {"", ""},
        {cp("表 示/ファ イル.txt ; "), cp("表 示/ファ イル.txt;")},
        {"tab\tkept ", "tab\tkept"},
    };
    for (const auto& [group, expected] : cases)
        EXPECT_EQ(tav::trim_group_blanks(group), expected) << group;
}

TEST_F(EditorRules, AddKeepsBlanksInsideEntriesAndAppendsTheChosenPath) {
    // Used up one per dialog; the empty string stands for a cancelled dialog.
    dialog.answers = {cp("/data/my b.txt"), cp("/data/c.txt"), ""};
    editor.set_text(TextField::target_group, " /home/me/my dir/*.txt ; x y ");
    editor.browse_target_group_clicked();
    EXPECT_EQ(editor.text(TextField::target_group), "/home/me/my dir/*.txt;x y;/data/my b.txt");

    // A group of blanks trims to nothing, so the chosen path goes in without a separator in front.
    editor.set_text(TextField::target_group, "   ");
    editor.browse_target_group_clicked();
    EXPECT_EQ(editor.text(TextField::target_group), "/data/c.txt");

    editor.browse_program_clicked();  // cancelled: nothing changes
    EXPECT_EQ(editor.text(TextField::program), "/bin/prog1");
    // The newest choice comes first, and the cancelled dialog adds nothing.
    EXPECT_EQ(editor.browse_history(), (std::vector<std::string>{"/data/c.txt", "/data/my b.txt"}));
    ASSERT_EQ(dialog.calls.size(), 3u);
    EXPECT_EQ(dialog.calls[0].title, cp("参照"));
    EXPECT_EQ(dialog.calls[0].filter, cp("すべてのファイル|*.*"));
    EXPECT_EQ(dialog.calls[2].history, editor.browse_history());
}

// 240 bytes, the separator and the 33-byte path make 274, which is cut to 255: of the path, "/p/"
// and 11 of its 30 letters remain.
TEST_F(EditorRules, AddCutsTheGroupAtWhatATextFieldHolds) {
    dialog.answers = {"/p/" + std::string(30, 'z')};
    editor.set_text(TextField::target_group, std::string(240, 'g'));
    editor.browse_target_group_clicked();
    EXPECT_EQ(editor.text(TextField::target_group).size(), 255u);
    EXPECT_EQ(editor.text(TextField::target_group).substr(240, 4), ";/p/");
}

TEST_F(EditorRules, TitleIsStoredAsItsFirst32Bytes) {
    editor.set_text(TextField::title, std::string(40, 't'));
    editor.store_clicked();
    EXPECT_EQ(tav::field_text(stored(1).title), std::string(32, 't'));
    // A double-byte character that would straddle the limit is left out whole.
    editor.set_text(TextField::title, std::string(31, 'u') + cp("表"));
    editor.store_clicked();
    EXPECT_EQ(tav::field_text(stored(1).title), std::string(31, 'u'));
    // Going away and back reads the record again, so the field now shows the stored title and not
    // the typed one. Nothing is asked, as the store left no change pending.
    editor.set_number(2);
    editor.set_number(1);
    EXPECT_EQ(editor.text(TextField::title), std::string(31, 'u'));
}

// Storing number 4 turns it into an ordinary data set and makes 5 the new one, so 9 is now
// corrected to 5 instead of 4.
TEST_F(EditorRules, StoringTheNewDataSetRaisesTheCountAfterTheWrite) {
    editor.set_number(4);
    editor.set_text(TextField::title, "fourth");
    editor.store_clicked();
    EXPECT_EQ(context.settings.data_set_count, 4);
    EXPECT_EQ(tav_test::read_bytes(context.paths.dat_path).size(), 4 * sizeof(DataSetRecord));
    EXPECT_EQ(tav::field_text(stored(4).title), "fourth");
    editor.set_number(9);
    EXPECT_EQ(editor.number(), 5);
}

TEST_F(EditorRules, TheRaisedCountReachesTheSettingsFileAtOnce) {
    // The other key and the CRLF line ends are there to show that an update rewrites the value of
    // max_datanum1 and nothing else.
    const std::string before =
        "[TAV]\r\nsysver=1\r\n[option]\r\nmax_datanum1=3\r\nbuffersize1=7\r\n";
    const std::string ini_path = dir.file("TAV.INI", before);
    context.settings_file = (std::make_unique<tav::IniFile>(ini_path));
    editor.set_number(4);
    editor.store_clicked();
    EXPECT_EQ(tav_test::read_bytes(ini_path),
              "[TAV]\r\nsysver=1\r\n[option]\r\nmax_datanum1=4\r\nbuffersize1=7\r\n");
    // Storing a data set that is already counted leaves the file alone.
    editor.set_number(2);
    editor.set_text(TextField::title, "second");
    editor.store_clicked();
    EXPECT_EQ(tav_test::read_bytes(ini_path),
              "[TAV]\r\nsysver=1\r\n[option]\r\nmax_datanum1=4\r\nbuffersize1=7\r\n");

    // A settings file that cannot be written is reported; the record stays stored.
    ASSERT_EQ(chmod(ini_path.c_str(), 0444), 0);
    // The count is 4 by now, so 5 is the new data set and storing it has to raise the count in the
    // file again.
    editor.set_number(5);
    editor.store_clicked();
    context.settings_file.reset();
    EXPECT_EQ(context.settings.data_set_count, 5);
    EXPECT_EQ(tav_test::read_bytes(context.paths.dat_path).size(), 5 * sizeof(DataSetRecord));
    ASSERT_GE(boxes.boxes.size(), 2u);
    // Second from the end, because one more box follows the report.
    EXPECT_EQ(boxes.boxes[boxes.boxes.size() - 2].text, ini_path + cp(" に書き込めません"));
}

// The count goes up only once the record is written; otherwise it would promise a data set that
// the file does not hold. The change flag stays at 1, so the typed fields still count as not
// stored.
TEST_F(EditorRules, AFailedWriteLeavesTheCountAndTheChangeFlag) {
    editor.set_number(4);
    editor.set_text(TextField::title, "fourth");
    tav_test::fail_all(platform::FaultPoint::Write);
    editor.store_clicked();
    tav_test::clear_faults();
    EXPECT_EQ(context.settings.data_set_count, 3);
    EXPECT_EQ(editor.data_changed(), 1);
    ASSERT_FALSE(boxes.boxes.empty());
    EXPECT_EQ(boxes.boxes.back().kind, BoxKind::Error);
    EXPECT_EQ(boxes.boxes.back().text, cp("データライトできません"));
    // With writing possible again, the fields still in the editor can be stored. 0 means success,
    // and now the count rises.
    EXPECT_EQ(editor.store_shown_data_set(4), 0);
    EXPECT_EQ(context.settings.data_set_count, 4);
}

TEST_F(EditorRules, AnUnreadableDataSetKeepsTheFieldsButTakesTheNumber) {
    // 5 is within this count, so the number is not corrected and one answer is enough, but reading
    // record 5 fails behind the end of the file.
    context.settings.data_set_count = 5;  // the file holds 3
    editor.set_text(TextField::title, "kept");
    boxes.answers = {tav::kNo};
    editor.set_number(5);
    EXPECT_EQ(boxes.texts().back(), cp("データリードできません"));
    EXPECT_EQ(editor.text(TextField::title), "kept");
    EXPECT_EQ(editor.shown_number(), 5);
    // The kept fields still count as changed, although the number shown is now that of the
    // unreadable data set.
    EXPECT_EQ(editor.data_changed(), 1);
}

// Run makes the same three corrections as the store button but puts the result into the record
// returned by chosen(). The file keeps its old record 2, as the empty cmd_before at the end shows.
TEST_F(EditorRules, RunFillsTheEditorsOwnRecordWithCorrections) {
    editor.prepare_run_mode();
    editor.on_show();
    editor.set_number(2);
    editor.set_radio(RadioGroup::attribute_mode, 2);
    untick_all();
    editor.set_text(TextField::command_before, "-x");
    EXPECT_EQ(editor.run_clicked(), DataSetRules::Close::Run);
    const DataSetRecord chosen = editor.chosen();
    EXPECT_EQ(int(chosen.number), 2);
    EXPECT_EQ(tav::field_text(chosen.program), "/bin/prog2");
    EXPECT_EQ(tav::field_text(chosen.cmd_before), "-x");
    EXPECT_EQ(int(chosen.mat_filter.types), 1);
    EXPECT_EQ(boxes.boxes.size(), 3u);  // the corrections, nothing stored
    EXPECT_EQ(editor.data_changed(), 0);
    EXPECT_EQ(tav::field_text(stored(2).cmd_before), "");
}

TEST_F(EditorRules, HelpTopicFollowsTheMode) {
    RecordingHelp help;
    context.help = &help;
    editor.help_clicked();
    editor.prepare_run_mode();
    editor.help_clicked();
    // The recording viewer is local to this test and dies before the fixture's context, so the
    // pointer is moved off it first.
    context.help = &tav::silent_help_viewer();
    EXPECT_EQ(help.topics, (std::vector<std::string>{"MENU_DATA_SETNORMAL", "MENU_RUN_NORMAL"}));
}

// Values outside 0 to 999 are pulled to the nearer end, and text that is no number becomes the low
// end. Choosing to wait for a time is what stores wait type 1.
TEST_F(EditorRules, WaitFieldStaysWithinItsRangeAndStoresTheWaitType) {
    editor.choose_wait_for_time();
    editor.set_wait_seconds(1500);
    EXPECT_EQ(editor.wait_seconds(), 999);
    editor.set_wait_seconds(-4);
    EXPECT_EQ(editor.wait_seconds(), 0);
    editor.set_wait_seconds(tav::number_field_value("ab", tav::kWaitLow, tav::kWaitHigh));
    DataSetRecord r{};
    editor.collect_data_set(r);
    EXPECT_EQ(int(r.wait_type), 1);
    EXPECT_EQ(int(r.wait_seconds), 0);
}

// The whole text must be a number, apart from blanks around it and a sign: "4x" gives 1. Numbers
// out of range go to the nearer end, so "-3" and "0" give 1 and "123456" gives 9999.
TEST(NumberField, NonNumbersReadAsTheLowestValue) {
    struct Case {
        const char* text;
        int value;
    } cases[] = {{"12", 12}, {" 7 ", 7}, {"+3", 3},        {"", 1}, {"abc", 1},
                 {"4x", 1},  {"-3", 1},  {"123456", 9999}, {"0", 1}};
    for (const Case& c : cases)
        EXPECT_EQ(tav::number_field_value(c.text, 1, 9999), c.value) << c.text;
}

}  // namespace
