/*
 * Holds the state of the data set screen apart from its widgets, with the rules that tie the
 * controls together. The setters compare first, so a repeated value has no effect, and a real
 * change of the data marks it as changed. show_data_set spreads a record over the controls through
 * these same setters, and collect_data_set gathers the controls into a record again. Whoever shows
 * a record must therefore set data_changed_ afterwards. The number change, the opening and the
 * buttons put these steps in order, and editor_mode_ separates editing stored data sets from
 * preparing a run.
 */
#include "app/editor/editor.h"

#include <algorithm>
#include <charconv>

#include "app/core/context.h"
#include "app/core/help.h"
#include "app/core/language.h"
#include "app/core/messages.h"
#include "app/core/settings.h"
#include "app/core/text.h"
#include "platform/platform.h"

namespace tav {

namespace {

// The captions are functions and not constants, so the text is looked up at each use.
std::string text_data_set_caption() { return screen_text("tav::Editor", "データセット"); }
std::string text_run_caption() { return screen_text("tav::Editor", "実行"); }
std::string text_cancel_caption() { return screen_text("tav::Editor", "中止(&A)"); }
std::string text_finish_caption() { return screen_text("tav::Editor", "終了(&E)"); }

// Bits of the record words, by attribute box.
constexpr uint16_t kMaskBit[kAttributeBoxes] = {0, 0x01, 0x02, 0x04, 0x20, 0, 0x10, 0x08};
// A 0 means that the box has no bit in that word, so all tables can be applied to every ticked
// box. Box 2, for example, gives 0x02 in the mask, 0x04 in the attributes and nothing in the
// types.
constexpr uint16_t kTypeBit[kAttributeBoxes] = {0, 0, 0, 0, 0, 0x01, 0x02, 0x04};
constexpr uint16_t kAttrBit[kAttributeBoxes] = {0x01, 0x02, 0x04, 0x08, 0x10, 0, 0, 0};
constexpr uint16_t kModeBit[4] = {0x01, 0x02, 0x04, 0x08};

// The loops over kModeBit add 0 to 3 to this index, so the four relation boxes must stay next to
// each other and in the order of the bits.
constexpr std::size_t kFirstRelationBox = static_cast<std::size_t>(Box::full_full);

}  // namespace

bool ScriptedFileDialog::choose(std::string_view title, std::string_view filter,
                                const std::vector<std::string>& history, std::string& path) {
    // The call is recorded before the answer is looked up, so a cancelled call is recorded too.
    calls.push_back({std::string(title), std::string(filter), history});
    // No answers left and an empty answer both count as a cancelled dialog.
    if (answers.empty()) return false;
    path = answers.front();
    answers.pop_front();
    return !path.empty();
}

// Text that is not a whole number gives low, and so does one too large for long. With the range 1
// to 99, " +12 " gives 12, "150" gives 99 and "12a" gives 1.
int number_field_value(std::string_view text, int low, int high) {
    std::size_t begin = 0, end = text.size();
    while (begin < end && text[begin] == ' ') ++begin;
    while (end > begin && text[end - 1] == ' ') --end;
    std::string_view digits = text.substr(begin, end - begin);
    // from_chars accepts a minus sign but no plus sign, so the plus is taken off first.
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    long value = 0;
    auto [last, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // The number must reach to the end of the digits; from_chars alone would accept "12a" as 12.
    if (digits.empty() || error != std::errc() || last != digits.data() + digits.size()) return low;
    return static_cast<int>(std::clamp<long>(value, low, high));
}

std::string cut_text(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) return std::string(text);
    // Walk the characters so a trail byte is never taken for a lead byte.
    std::size_t length = 0;
    while (length < limit) {
        // The width is measured in the whole text, so a lead byte just before the limit still sees
        // its trail byte. With a limit of 4 and characters of 1, 2 and 2 bytes, the walk stops at
        // 3, because the last one would end at 5.
        const std::size_t width = char_length(text, length);
        if (length + width > limit) break;
        length += width;
    }
    return std::string(text.substr(0, length));
}

DataSetRules::DataSetRules(AppContext& context, FileDialog& dialog)
    : context_(context),
      dialog_(dialog),
      caption_(text_data_set_caption()),
      close_caption_(text_cancel_caption()) {
    // The controls at creation: every radio group on item 0, "ＯＫ待ち" ticked.
    update_control_states();
}

// The new data set lies one past the stored ones: with 12 stored it is 13. The value moves on as
// soon as the count is raised.
int DataSetRules::new_number() const { return context_.settings.data_set_count + 1; }

// ------------------------------------------------------------------ changes

void DataSetRules::set_number(int value) {
    value = std::clamp(value, kNumberLow, kNumberHigh);
    if (value == number_) return;
    number_ = value;
    // number_ already holds the new value here, while shown_number_ still names the data set in
    // the controls; number_changed needs both.
    number_changed();
}

void DataSetRules::set_text(TextField f, std::string_view value) {
    // Cut before the comparison, so a text that differs only behind the limit is no change.
    std::string cut = cut_text(value, kTextFieldBytes);
    if (cut == texts_[index(f)]) return;
    texts_[index(f)] = std::move(cut);
    // title1Change, fn_call1Change, fn_syn1Change
    mark_changed();
}

void DataSetRules::set_radio(RadioGroup g, int item) {
    item = std::clamp(item, 0, kRadioItems[index(g)] - 1);
    if (item == radios_[index(g)]) return;
    radios_[index(g)] = item;
    switch (g) {
        case RadioGroup::attribute_mode:
            // This handler updates the control states and marks the change itself, so nothing more
            // is done here.
            attribute_mode_clicked();
            break;
        case RadioGroup::use_linked:
            update_control_states();
            mark_changed();
            break;
        default:
            mark_changed();
            break;
    }
}

void DataSetRules::set_box(Box b, bool ticked) {
    if (ticked == boxes_[index(b)]) return;
    boxes_[index(b)] = ticked;
    mark_changed();
}

void DataSetRules::choose_wait_for_answer() {
    // Both flags can be false after a record with another wait type was shown, so each choice
    // tests its own flag and not the opposite of the other.
    if (wait_for_answer_) return;
    wait_for_answer_ = true;
    wait_for_time_ = false;
    update_control_states();
    mark_changed();
}

void DataSetRules::choose_wait_for_time() {
    if (wait_for_time_) return;
    wait_for_time_ = true;
    wait_for_answer_ = false;
    update_control_states();
    mark_changed();
}

void DataSetRules::set_wait_seconds(int value) {
    if (value == wait_seconds_) return;
    wait_seconds_ = value;
    // The value is stored unclamped, and wait_seconds_changed brings it into range.
    wait_seconds_changed();
}

void DataSetRules::wait_seconds_changed() {
    // The corrected value passes through set_wait_seconds and so through this function once more.
    // It is in range then, so the nesting ends after one step.
    if (wait_seconds_ < kWaitLow) set_wait_seconds(kWaitLow);
    if (wait_seconds_ > kWaitHigh) set_wait_seconds(kWaitHigh);
    mark_changed();
}

void DataSetRules::set_max_running(int value) {
    // Clamped before the comparison: a value past the limit, given while the limit is already set,
    // is no change.
    value = std::clamp(value, kMaxRunningLow, kMaxRunningHigh);
    if (value == max_running_) return;
    max_running_ = value;
    mark_changed();
}

void DataSetRules::set_time_limit(int value) {
    value = std::clamp(value, kTimeLimitLow, kTimeLimitHigh);
    if (value == time_limit_) return;
    time_limit_ = value;
    mark_changed();
}

void DataSetRules::set_keep_output(bool keep) {
    if (keep == keep_output_) return;
    keep_output_ = keep;
    mark_changed();
}

// The open tab is not part of the record, so changing it does not mark the data.
void DataSetRules::set_tab(int tab) { tab_ = tab; }

void DataSetRules::attribute_mode_clicked() {
    if (radios_[index(RadioGroup::attribute_mode)] == 0) {
        // The attribute boxes are the first kAttributeBoxes values of Box, so the loop index is
        // the box itself. The states set below then disable them while they stay ticked.
        for (std::size_t i = 0; i < kAttributeBoxes; ++i) set_box(static_cast<Box>(i), true);
    }
    update_control_states();
    mark_changed();
}

void DataSetRules::number_changed() {
    if (data_changed_ == 1 && editor_mode_ == 1) {
        // Asked before anything is loaded, because the controls still hold the edits of the
        // previous data set. They are stored under shown_number_, since number_ has already moved
        // on.
        if (context_.boxes->show(BoxKind::AskYesNoBeep,
                                 screen_text("tav::Editor", "このデータを書込みますか？")) == kYes)
            store_shown_data_set(shown_number_);
    }
    // Numbers past the new data set do not exist: with 12 stored, 20 becomes 13. The call runs
    // number_changed again for the corrected number.
    if (number_ > new_number()) set_number(new_number());
    // After such a nested call the corrected number is already shown, so the outer call ends here
    // and does not load it twice.
    if (number_ == shown_number_) return;
    DataSetRecord record{};
    if (number_ == new_number()) {
        record.number = static_cast<int16_t>(number_);
        init_data_set(record);
        show_data_set(record);
        // The setters called by show_data_set raise the mark although the user edited nothing, so
        // it is cleared after the call and not before.
        data_changed_ = 0;
    } else if (read_data_set(context_, number_, record) != 0) {
        context_.boxes->show(BoxKind::Error, screen_text("tav::Editor", "データリードできません"));
    } else {
        show_data_set(record);
        data_changed_ = 0;
    }
    shown_number_ = number_;
}

// ------------------------------------------------------------------ opening

void DataSetRules::prepare_data_set_mode() {
    // Storing and clearing belong to this mode and running to the other. editor_mode_ 1 also
    // switches on the questions about unsaved changes.
    states_.run_enabled = states_.run_visible = false;
    states_.store_enabled = states_.store_visible = true;
    states_.clear_enabled = states_.clear_visible = true;
    caption_ = text_data_set_caption();
    tab_ = 0;
    editor_mode_ = 1;
}

void DataSetRules::prepare_run_mode() {
    states_.run_enabled = states_.run_visible = true;
    states_.store_enabled = states_.store_visible = false;
    states_.clear_enabled = states_.clear_visible = false;
    caption_ = text_run_caption();
    tab_ = 0;
    // With mode 0 neither a number change nor closing asks about edits, since they are meant for
    // one run and not for the file.
    editor_mode_ = 0;
}

void DataSetRules::on_show() {
    popup_hints_ = context_.settings.popup_hints != 0;
    states_.number = true;
    // Set without number_changed, as the record is loaded right below; later number changes
    // compare against it.
    shown_number_ = number_;
    DataSetRecord record{};
    if (number_ == new_number()) {
        // The record of a new data set keeps the title made from the number 1.
        new_data_set(record);
        record.number = static_cast<int16_t>(new_number());
    } else if (read_data_set(context_, number_, record) != 0) {
        context_.boxes->show(BoxKind::Error, screen_text("tav::Editor", "データリードできません"));
        close_caption_ = text_cancel_caption();
        data_changed_ = 0;
        return;
    }
    show_data_set(record);
    if (!wait_for_time_) states_.wait_seconds = false;
    close_caption_ = text_cancel_caption();
    data_changed_ = 0;
}

// Clears the mark so that a number set before the next opening does not ask about edits that were
// given up.
void DataSetRules::on_close() { data_changed_ = 0; }

// ------------------------------------------------------------------ buttons

void DataSetRules::store_clicked() {
    // Comes before the record is collected, so that boxes ticked automatically are stored too.
    apply_mat_defaults();
    store_shown_data_set(number_);
    close_caption_ = text_finish_caption();
}

void DataSetRules::clear_clicked() {
    // A new data set has no stored content to clear.
    if (number_ == new_number()) return;
    DataSetRecord record{};
    record.number = static_cast<int16_t>(number_);
    init_data_set(record);
    show_data_set(record);
    // The controls now differ from the record in the file, which stays as it is until it is
    // stored. The mark makes leaving ask about it.
    data_changed_ = 1;
}

DataSetRules::Close DataSetRules::close_clicked() {
    // The order of the tests matters: the question is shown only when there are changes and the
    // editor is in data set mode. Any answer but yes keeps the editor open.
    if (data_changed_ == 1 && editor_mode_ == 1 &&
        context_.boxes->show(BoxKind::AskYesNoBeep,
                             screen_text("tav::Editor", "このデータを書込まずに終了しますか？")) !=
            kYes)
        return Close::Stay;
    return Close::Cancel;
}

DataSetRules::Close DataSetRules::run_clicked() {
    // A record of the editor's own: the run command takes it over only when it accepts the
    // run, so a record that a run in progress still reads is never overwritten here.
    chosen_ = DataSetRecord{};
    chosen_.number = static_cast<int16_t>(number_);
    apply_mat_defaults();
    collect_data_set(chosen_);
    // The edits now live in chosen_, which is collected first; the run does not write them to the
    // file.
    data_changed_ = 0;
    return Close::Run;
}

DataSetRecord DataSetRules::preview_record() {
    DataSetRecord record{};
    record.number = static_cast<int16_t>(number_);
    // This can show messages and tick boxes, so a preview may change the controls and the data may
    // count as changed.
    apply_mat_defaults();
    collect_data_set(record);
    return record;
}

void DataSetRules::help_clicked() {
    // The visible run button tells which mode the editor is in, and so which help page fits.
    help_jump(*context_.help, states_.run_visible ? "MENU_RUN_NORMAL" : "MENU_DATA_SETNORMAL");
}

bool DataSetRules::choose_file(std::string& path) {
    // The dialog gets a copy: it may change its own list.
    std::vector<std::string> history = browse_history_;
    return dialog_.choose(screen_text("tav::Editor", "参照"),
                          screen_text("tav::Editor", "すべてのファイル|*.*"), history, path);
}

void DataSetRules::browse_program_clicked() {
    std::string path;
    if (!choose_file(path)) return;
    set_text(TextField::program, path);
    // The newest choice goes to the front. The history keeps the full path even when the field had
    // to cut it.
    browse_history_.insert(browse_history_.begin(), path);
    // Choosing the path already in the field leaves set_text without effect; this call marks the
    // data even then.
    mark_changed();
}

void DataSetRules::browse_linked_name_clicked() {
    std::string path;
    if (!choose_file(path)) return;
    set_text(TextField::linked_name, path);
    browse_history_.insert(browse_history_.begin(), path);
    mark_changed();
}

void DataSetRules::browse_target_group_clicked() {
    std::string path;
    if (!choose_file(path)) return;
    // Blanks around the entries are removed before joining: "a.txt ; b.txt" and a chosen c.txt
    // give "a.txt;b.txt;c.txt".
    std::string group = trim_group_blanks(text(TextField::target_group));
    set_text(TextField::target_group, group.empty() ? path : group + ";" + path);
    browse_history_.insert(browse_history_.begin(), path);
    mark_changed();
}

// ------------------------------------------------------------------ routines

bool cp932_file_name(std::string_view utf8_name, std::string& cp932_name) {
    std::string converted, back;
    // The name must survive the way there and back byte for byte, or the converted form would name
    // another file. cp932_name is written only on success.
    if (!platform::utf8_to_cp932(utf8_name, converted) ||
        !platform::cp932_to_utf8(converted, back) || back != utf8_name)
        return false;
    cp932_name = std::move(converted);
    return true;
}

std::string trim_group_blanks(std::string_view group) {
    // Neither ';' nor a blank is ever the trail byte of a double-byte character, so the
    // bytes can be looked at one by one.
    auto trim = [](std::string_view entry) {
        const std::size_t first = entry.find_first_not_of(' ');
        // An entry of blanks alone becomes empty, but its separator stays.
        if (first == std::string_view::npos) return std::string_view{};
        return entry.substr(first, entry.find_last_not_of(' ') - first + 1);
    };
    std::string result;
    for (std::size_t start = 0;;) {
        const std::size_t separator = group.find(';', start);
        // Without a further separator the length is huge and substr cuts it at the end of the
        // group. After a final ';' start equals the size, which substr allows and answers with an
        // empty entry. So " a b ; c;" gives "a b;c;", with the blank inside the first entry kept.
        result += trim(group.substr(start, separator - start));
        if (separator == std::string_view::npos) break;
        result += ';';
        start = separator + 1;
    }
    return result;
}

void DataSetRules::show_data_set(const DataSetRecord& r) {
    set_text(TextField::title, field_text(r.title));
    set_text(TextField::program, field_text(r.program));
    set_text(TextField::command_before, field_text(r.cmd_before));
    set_text(TextField::target_group, field_text(r.target_group));
    set_text(TextField::command_after, field_text(r.cmd_after));
    set_text(TextField::linked_name, field_text(r.linked_name));
    set_text(TextField::slurm_options, field_text(r.slurm_options));

    const MatFilter m = r.mat_filter;
    for (std::size_t i = 0; i < kAttributeBoxes; ++i) {
        // Mode 2 takes the ticks from the MAT filter, any other mode from the mask. A mask of 0x21
        // ticks boxes 1 and 4; boxes 0 and 5 have no mask bit and come out unticked.
        bool ticked = r.attr_mode == 2 ? (m.types & kTypeBit[i]) || (m.attr_f & kAttrBit[i])
                                       : (r.attr_mask & kMaskBit[i]) != 0;
        set_box(static_cast<Box>(i), ticked);
    }
    for (std::size_t i = 0; i < 4; ++i)
        set_box(static_cast<Box>(kFirstRelationBox + i), (m.modes_f & kModeBit[i]) != 0);
    // The record holds the opposite of the box: 0 means that errors are checked.
    set_box(Box::error_check, r.no_error_check == 0);

    set_radio(RadioGroup::attribute_mode, r.attr_mode);
    set_radio(RadioGroup::strict_wildcard, r.strict_wildcard);
    set_radio(RadioGroup::use_linked, r.use_linked);
    set_radio(RadioGroup::linked_position, r.linked_position);
    // Any value but Slurm's runs here, as a run does.
    set_radio(RadioGroup::run_on, r.run_on == kRunOnSlurm ? 1 : 0);
    if (r.wait_type == 0) {
        choose_wait_for_answer();
    } else if (r.wait_type == 1) {
        choose_wait_for_time();
    } else {
        // Neither choice fits another wait type, so none is ticked and the value is remembered.
        // collect_data_set writes it back, so showing and storing does not alter it.
        wait_for_answer_ = wait_for_time_ = false;
        unchosen_wait_type_ = r.wait_type;
        update_control_states();
    }
    set_wait_seconds(std::clamp<int>(r.wait_seconds, kWaitLow, kWaitHigh));
    // What a run would use of a stored value out of range, so storing it again mends it.
    set_max_running(running_limit(r));
    set_time_limit(time_limit_seconds(r));
    set_keep_output(keeps_output(r));
}

// Writes the fields that have a control and leaves the others alone, among them the number. The
// caller must set the number and bring the rest into a known state first.
void DataSetRules::collect_data_set(DataSetRecord& r) const {
    // The title has a limit of its own, and cut_text keeps the cut from splitting a double-byte
    // character.
    set_field_text(r.title, cut_text(text(TextField::title), kTitleBytes));
    set_field_text(r.program, text(TextField::program), 260);
    set_field_text(r.cmd_before, text(TextField::command_before), 255);
    set_field_text(r.target_group, text(TextField::target_group), 260);
    set_field_text(r.cmd_after, text(TextField::command_after), 255);
    set_field_text(r.linked_name, text(TextField::linked_name), 260);
    set_field_text(r.slurm_options, text(TextField::slurm_options), 255);

    // The words are built from zero, so an unticked box clears its bit. Boxes 1, 3 and 5 give mask
    // 0x05, types 0x01 and attributes 0x0A.
    uint16_t mask = 0, types = 0, attrs = 0, modes = 0;
    for (std::size_t i = 0; i < kAttributeBoxes; ++i) {
        if (!boxes_[i]) continue;
        mask |= kMaskBit[i];
        types |= kTypeBit[i];
        attrs |= kAttrBit[i];
    }
    for (std::size_t i = 0; i < 4; ++i)
        if (boxes_[kFirstRelationBox + i]) modes |= kModeBit[i];
    // The mask and the filter are both written in every mode; attr_mode decides which of them
    // show_data_set reads back.
    r.attr_mask = mask;
    r.mat_filter.types = types;
    // The screen has one set of boxes for all three words, so they get the same value.
    // show_data_set reads only the one ending in f.
    r.mat_filter.attr_f = r.mat_filter.attr_d = r.mat_filter.attr_v = attrs;
    r.mat_filter.modes_f = r.mat_filter.modes_d = r.mat_filter.modes_v = modes;

    r.no_error_check = box(Box::error_check) ? 0 : 1;
    r.attr_mode = static_cast<uint8_t>(radio(RadioGroup::attribute_mode));
    r.strict_wildcard = static_cast<uint8_t>(radio(RadioGroup::strict_wildcard));
    r.use_linked = static_cast<uint8_t>(radio(RadioGroup::use_linked));
    r.linked_position = static_cast<uint8_t>(radio(RadioGroup::linked_position));
    r.run_on = radio(RadioGroup::run_on) == 1 ? kRunOnSlurm : kRunOnThisComputer;
    if (wait_for_answer_)
        r.wait_type = 0;
    else if (wait_for_time_)
        r.wait_type = 1;
    else
        r.wait_type = unchosen_wait_type_;
    r.wait_seconds = static_cast<int16_t>(wait_seconds_);
    r.max_running = static_cast<int16_t>(max_running_);
    r.time_limit = time_limit_;
    r.keep_output = keep_output_ ? 1 : 0;
}

// Gives 0 when the record is written and 255 when it is not. n is a parameter because
// number_changed stores the previous data set while number_ is already the next.
uint8_t DataSetRules::store_shown_data_set(int n) {
    uint8_t result = 255;
    DataSetRecord record{};
    record.number = static_cast<int16_t>(n);
    // Fills the record before the controls are laid over it, so that fields without a control have
    // a starting value.
    init_data_set(record);
    collect_data_set(record);
    // After a failed write data_changed_ keeps its value, so unsaved edits are still asked about.
    if (write_data_set(context_, record) != 0) {
        context_.boxes->show(BoxKind::Error, screen_text("tav::Editor", "データライトできません"));
        return result;
    }
    // Raised only once the record is in the file, so the count never names a missing record.
    if (n == new_number()) {
        // With 12 stored, storing 13 raises the count to 13 and makes 14 the new data set. Storing
        // an existing one leaves the count alone.
        ++context_.settings.data_set_count;
        // Without a settings file the count is raised in memory only.
        if (IniFile* ini = context_.settings_file.get()) {
            try {
                save_data_set_count(*ini, context_.settings);
            } catch (const IniWriteError& error) {
                // The record is stored; the count reaches the file at the next save.
                context_.boxes->show(BoxKind::Error, error.what());
            }
        }
    }
    data_changed_ = 0;
    context_.boxes->show(BoxKind::Info, screen_text("tav::Editor", "　書込みました。　"));
    result = 0;
    return result;
}

void DataSetRules::apply_mat_defaults() {
    // Only mode 2 takes its ticks from the MAT filter, so the other modes may leave a group empty.
    if (radio(RadioGroup::attribute_mode) != 2) return;
    // Tests a range of neighbouring boxes, so the order of Box decides which belong to a group.
    auto any = [this](Box first, Box last) {
        for (std::size_t i = index(first); i <= index(last); ++i)
            if (boxes_[i]) return true;
        return false;
    };
    // The three groups are tested one by one and each needs at least one tick. With nothing
    // ticked, three messages appear, and full_full, file and normal are set.
    if (!any(Box::full_full, Box::part_part)) {
        context_.boxes->show(
            BoxKind::InfoBeep,
            screen_text(
                "tav::Editor",
                "　　ＭＡＴ指定がされていません。\r\n自動的に「完全－完全」を設定します。"));
        // set_box also marks the data as changed, since the record would now differ from the one
        // shown.
        set_box(Box::full_full, true);
    }
    if (!any(Box::file, Box::volume)) {
        context_.boxes->show(BoxKind::InfoBeep,
                             screen_text("tav::Editor",
                                         "ファイルタイプ属性が指定されていません。\r\n　　自動的に"
                                         "「ファイル」を設定します。"));
        set_box(Box::file, true);
    }
    if (!any(Box::normal, Box::archive)) {
        context_.boxes->show(
            BoxKind::InfoBeep,
            screen_text("tav::Editor",
                        "ファイル属性が指定されていません。\r\n　自動的に「通常」を設定します。"));
        set_box(Box::normal, true);
    }
}

// Derives what is enabled from the radio groups and the wait choice alone, so it can be called at
// any time and in any order. It never changes a tick.
void DataSetRules::update_control_states() {
    bool linked = radio(RadioGroup::use_linked) == 1;
    states_.linked_name = states_.browse_linked_name = states_.linked_position = linked;
    switch (radio(RadioGroup::attribute_mode)) {
        case 1:
            states_.attribute_boxes.fill(true);
            // The DOS mask has no bits for N and F.
            states_.attribute_boxes[index(Box::normal)] = false;
            states_.attribute_boxes[index(Box::file)] = false;
            states_.relation_group = false;
            states_.attribute_group = true;
            break;
        case 2:
            // The filter has a bit for each attribute box, so here normal and file can be chosen
            // as well.
            states_.attribute_boxes.fill(true);
            states_.relation_group = states_.attribute_group = true;
            break;
        // Item 0 makes no selection by attribute, so the boxes and both groups are disabled.
        default:
            states_.attribute_boxes.fill(false);
            states_.relation_group = states_.attribute_group = false;
            break;
    }
    // The seconds matter only when waiting for a time; with another wait type in the record the
    // field stays disabled too.
    states_.wait_seconds = wait_for_time_;
}

}  // namespace tav
