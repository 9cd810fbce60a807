#include "app/editor/editor.h"

#include <algorithm>
#include <charconv>

#include "app/core/help.h"
#include "app/core/messages.h"
#include "app/core/settings.h"
#include "app/core/text.h"
#include "platform/platform.h"

namespace tav {

namespace {

const std::string& text_data_set_caption() {
    static const std::string s = platform::cp932("データセット");
    return s;
}
const std::string& text_run_caption() {
    static const std::string s = platform::cp932("実行");
    return s;
}
const std::string& text_cancel_caption() {
    static const std::string s = platform::cp932("中止(&A)");
    return s;
}
const std::string& text_finish_caption() {
    static const std::string s = platform::cp932("終了(&E)");
    return s;
}

// Bits of the record words, by attribute box.
constexpr uint16_t kMaskBit[kAttributeBoxes] = {0, 0x01, 0x02, 0x04, 0x20, 0, 0x10, 0x08};
constexpr uint16_t kTypeBit[kAttributeBoxes] = {0, 0, 0, 0, 0, 0x01, 0x02, 0x04};
constexpr uint16_t kAttrBit[kAttributeBoxes] = {0x01, 0x02, 0x04, 0x08, 0x10, 0, 0, 0};
constexpr uint16_t kModeBit[4] = {0x01, 0x02, 0x04, 0x08};

constexpr std::size_t kFirstRelationBox = static_cast<std::size_t>(Box::cb_kk1);

}  // namespace

bool ScriptedFileDialog::choose(std::string_view title, std::string_view filter,
                                const std::vector<std::string>& history, std::string& path) {
    calls.push_back({std::string(title), std::string(filter), history});
    if (answers.empty()) return false;
    path = answers.front();
    answers.pop_front();
    return !path.empty();
}

int number_field_value(std::string_view text, int low, int high) {
    std::size_t begin = 0, end = text.size();
    while (begin < end && text[begin] == ' ') ++begin;
    while (end > begin && text[end - 1] == ' ') --end;
    std::string_view digits = text.substr(begin, end - begin);
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    long value = 0;
    auto [last, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || error != std::errc() || last != digits.data() + digits.size()) return low;
    return static_cast<int>(std::clamp<long>(value, low, high));
}

std::string cut_text(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) return std::string(text);
    // Walk the characters so a trail byte is never taken for a lead byte.
    std::size_t length = 0;
    while (length < limit) {
        std::size_t width =
            platform::is_lead_byte(static_cast<unsigned char>(text[length])) ? 2 : 1;
        if (length + width > limit) break;
        length += width;
    }
    return std::string(text.substr(0, length));
}

DataSetRules::DataSetRules(FileDialog& dialog)
    : dialog_(dialog), caption_(text_data_set_caption()), end1_caption_(text_cancel_caption()) {
    // The controls at creation: every radio group on item 0, "ＯＫ待ち" ticked.
    update_control_states();
}

int DataSetRules::new_number() const { return app_settings().max_datanum1 + 1; }

// ------------------------------------------------------------------ changes

void DataSetRules::set_no1(int value) {
    value = std::clamp(value, kNumberLow, kNumberHigh);
    if (value == no1_) return;
    no1_ = value;
    no1Change();
}

void DataSetRules::set_text(TextField f, std::string_view value) {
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
        case RadioGroup::rg_attr1:
            rg_attr1Click();
            break;
        case RadioGroup::rg_syn1:
            update_control_states();
            mark_changed();
            break;
        default:  // rg_wc1Click, rg_syn2Click
            mark_changed();
            break;
    }
}

void DataSetRules::set_box(Box b, bool ticked) {
    if (ticked == boxes_[index(b)]) return;
    boxes_[index(b)] = ticked;
    mark_changed();  // cb_kk1Click, cb_chk_err1Click
}

void DataSetRules::tick_wait_ok1() {
    if (wait_ok1_) return;
    wait_ok1_ = true;
    wait_time1_ = false;
    update_control_states();  // wait_ok1Click
    mark_changed();
}

void DataSetRules::tick_wait_time1() {
    if (wait_time1_) return;
    wait_time1_ = true;
    wait_ok1_ = false;
    update_control_states();  // wait_time1Click
    mark_changed();
}

void DataSetRules::set_wait_time1_sec1(int value) {
    if (value == wait_time1_sec1_) return;
    wait_time1_sec1_ = value;
    wait_time1_sec1Change();
}

void DataSetRules::wait_time1_sec1Change() {
    if (wait_time1_sec1_ < kWaitLow) set_wait_time1_sec1(kWaitLow);
    if (wait_time1_sec1_ > kWaitHigh) set_wait_time1_sec1(kWaitHigh);
    mark_changed();
}

void DataSetRules::set_tab(int tab) { tab_ = tab; }

void DataSetRules::rg_attr1Click() {
    if (radios_[index(RadioGroup::rg_attr1)] == 0) {
        for (std::size_t i = 0; i < kAttributeBoxes; ++i) set_box(static_cast<Box>(i), true);
    }
    update_control_states();
    mark_changed();
}

void DataSetRules::no1Change() {
    if (data_changed_ == 1 && editor_mode_ == 1) {
        if (ask_yes_no_beep(platform::cp932("このデータを書込みますか？")) == kYes)
            store_shown_data_set(shown_number_);
    }
    if (no1_ > new_number()) set_no1(new_number());
    if (no1_ == shown_number_) return;
    DataSetRecord record{};
    if (no1_ == new_number()) {
        record.number = static_cast<int16_t>(no1_);
        init_data_set(record);
        show_data_set(record);
        data_changed_ = 0;
    } else if (read_data_set(no1_, record) != 0) {
        show_error(platform::cp932("データリードできません"));
    } else {
        show_data_set(record);
        data_changed_ = 0;
    }
    shown_number_ = no1_;
}

// ------------------------------------------------------------------ opening

void DataSetRules::prepare_data_set_mode() {
    states_.run1_enabled = states_.run1_visible = false;
    states_.set1_enabled = states_.set1_visible = true;
    states_.clr1_enabled = states_.clr1_visible = true;
    caption_ = text_data_set_caption();
    tab_ = 0;
    editor_mode_ = 1;
}

void DataSetRules::prepare_run_mode() {
    states_.run1_enabled = states_.run1_visible = true;
    states_.set1_enabled = states_.set1_visible = false;
    states_.clr1_enabled = states_.clr1_visible = false;
    caption_ = text_run_caption();
    tab_ = 0;
    editor_mode_ = 0;
}

void DataSetRules::FormShow() {
    popup_hints_ = app_settings().flag_use_hins1 != 0;
    states_.no1 = true;
    shown_number_ = no1_;
    DataSetRecord record{};
    if (no1_ == new_number()) {
        // The record of a new data set keeps the title made from the number 1.
        new_data_set(record);
        record.number = static_cast<int16_t>(new_number());
    } else if (read_data_set(no1_, record) != 0) {
        show_error(platform::cp932("データリードできません"));
        end1_caption_ = text_cancel_caption();
        data_changed_ = 0;
        return;
    }
    show_data_set(record);
    if (!wait_time1_) states_.wait_time1_sec1 = false;
    end1_caption_ = text_cancel_caption();
    data_changed_ = 0;
}

void DataSetRules::FormClose() { data_changed_ = 0; }

// ------------------------------------------------------------------ buttons

void DataSetRules::set1Click() {
    apply_mat_defaults();
    store_shown_data_set(no1_);
    end1_caption_ = text_finish_caption();
}

void DataSetRules::clr1Click() {
    if (no1_ == new_number()) return;
    DataSetRecord record{};
    record.number = static_cast<int16_t>(no1_);
    init_data_set(record);
    show_data_set(record);
    data_changed_ = 1;
}

DataSetRules::Close DataSetRules::end1Click() {
    if (data_changed_ == 1 && editor_mode_ == 1 &&
        ask_yes_no_beep(platform::cp932("このデータを書込まずに終了しますか？")) != kYes)
        return Close::Stay;
    return Close::Cancel;
}

DataSetRules::Close DataSetRules::run1Click() {
    // A record of the editor's own: the run command takes it over only when it accepts the
    // run, so a record that a run in progress still reads is never overwritten here.
    chosen_ = DataSetRecord{};
    chosen_.number = static_cast<int16_t>(no1_);
    apply_mat_defaults();
    collect_data_set(chosen_);
    data_changed_ = 0;
    return Close::Run;
}

void DataSetRules::Help1Click() {
    help_jump(states_.run1_visible ? "MENU_RUN_NORMAL" : "MENU_DATA_SETNORMAL");
}

bool DataSetRules::choose_file(std::string& path) {
    // The dialog gets a copy: it may change its own list.
    std::vector<std::string> history = browse_history_;
    return dialog_.choose(platform::cp932("参照"), platform::cp932("すべてのファイル|*.*"), history,
                          path);
}

void DataSetRules::cf_fn_call1Click() {
    std::string path;
    if (!choose_file(path)) return;
    set_text(TextField::fn_call1, path);
    browse_history_.insert(browse_history_.begin(), path);
    mark_changed();
}

void DataSetRules::cf_fn_syn1Click() {
    std::string path;
    if (!choose_file(path)) return;
    set_text(TextField::fn_syn1, path);
    browse_history_.insert(browse_history_.begin(), path);
    mark_changed();
}

void DataSetRules::cf_fn1Click() {
    std::string path;
    if (!choose_file(path)) return;
    std::string group = remove_all(PText(text(TextField::fn1)), " ").str();
    set_text(TextField::fn1, group.empty() ? path : group + ";" + path);
    browse_history_.insert(browse_history_.begin(), path);
    mark_changed();
}

// ------------------------------------------------------------------ routines

void DataSetRules::show_data_set(const DataSetRecord& r) {
    set_text(TextField::title1, field_text(r.title));
    set_text(TextField::fn_call1, field_text(r.program));
    set_text(TextField::cmd_f1, field_text(r.cmd_before));
    set_text(TextField::fn1, field_text(r.target_group));
    set_text(TextField::cmd_b1, field_text(r.cmd_after));
    set_text(TextField::fn_syn1, field_text(r.linked_name));

    const MatFilter m = r.mat_filter;
    for (std::size_t i = 0; i < kAttributeBoxes; ++i) {
        bool ticked = r.attr_mode == 2 ? (m.types & kTypeBit[i]) || (m.attr_f & kAttrBit[i])
                                       : (r.attr_mask & kMaskBit[i]) != 0;
        set_box(static_cast<Box>(i), ticked);
    }
    for (std::size_t i = 0; i < 4; ++i)
        set_box(static_cast<Box>(kFirstRelationBox + i), (m.modes_f & kModeBit[i]) != 0);
    set_box(Box::cb_chk_err1, r.no_error_check == 0);

    set_radio(RadioGroup::rg_attr1, r.attr_mode);
    set_radio(RadioGroup::rg_wc1, r.strict_wildcard);
    set_radio(RadioGroup::rg_syn1, r.use_linked);
    set_radio(RadioGroup::rg_syn2, r.linked_position);
    if (r.wait_type == 0) tick_wait_ok1();
    if (r.wait_type == 1) tick_wait_time1();
    set_wait_time1_sec1(std::clamp<int>(r.wait_seconds, kWaitLow, kWaitHigh));
}

void DataSetRules::collect_data_set(DataSetRecord& r) const {
    set_field_text(r.title, cut_text(text(TextField::title1), kTitleBytes));
    set_field_text(r.program, text(TextField::fn_call1), 260);
    set_field_text(r.cmd_before, text(TextField::cmd_f1), 255);
    set_field_text(r.target_group, text(TextField::fn1), 260);
    set_field_text(r.cmd_after, text(TextField::cmd_b1), 255);
    set_field_text(r.linked_name, text(TextField::fn_syn1), 260);

    uint16_t mask = 0, types = 0, attrs = 0, modes = 0;
    for (std::size_t i = 0; i < kAttributeBoxes; ++i) {
        if (!boxes_[i]) continue;
        mask |= kMaskBit[i];
        types |= kTypeBit[i];
        attrs |= kAttrBit[i];
    }
    for (std::size_t i = 0; i < 4; ++i)
        if (boxes_[kFirstRelationBox + i]) modes |= kModeBit[i];
    r.attr_mask = mask;
    r.mat_filter.types = types;
    r.mat_filter.attr_f = r.mat_filter.attr_d = r.mat_filter.attr_v = attrs;
    r.mat_filter.modes_f = r.mat_filter.modes_d = r.mat_filter.modes_v = modes;

    r.no_error_check = box(Box::cb_chk_err1) ? 0 : 1;
    r.attr_mode = static_cast<uint8_t>(radio(RadioGroup::rg_attr1));
    r.strict_wildcard = static_cast<uint8_t>(radio(RadioGroup::rg_wc1));
    r.use_linked = static_cast<uint8_t>(radio(RadioGroup::rg_syn1));
    r.linked_position = static_cast<uint8_t>(radio(RadioGroup::rg_syn2));
    if (wait_ok1_)
        r.wait_type = 0;
    else if (wait_time1_)
        r.wait_type = 1;
    r.wait_seconds = static_cast<int16_t>(wait_time1_sec1_);
}

uint8_t DataSetRules::store_shown_data_set(int n) {
    uint8_t result = 255;
    DataSetRecord record{};
    record.number = static_cast<int16_t>(n);
    init_data_set(record);
    collect_data_set(record);
    if (write_data_set(record) != 0) {
        show_error(platform::cp932("データライトできません"));
        return result;
    }
    // Raised only once the record is in the file, so the count never names a missing record.
    if (n == new_number()) ++app_settings().max_datanum1;
    data_changed_ = 0;
    show_info(platform::cp932("　書込みました。　"));
    result = 0;
    return result;
}

void DataSetRules::apply_mat_defaults() {
    if (radio(RadioGroup::rg_attr1) != 2) return;
    auto any = [this](Box first, Box last) {
        for (std::size_t i = index(first); i <= index(last); ++i)
            if (boxes_[i]) return true;
        return false;
    };
    if (!any(Box::cb_kk1, Box::cb_ii1)) {
        show_info_beep(platform::cp932(
            "　　ＭＡＴ指定がされていません。\r\n自動的に「完全－完全」を設定します。"));
        set_box(Box::cb_kk1, true);
    }
    if (!any(Box::cb_f, Box::cb_v)) {
        show_info_beep(platform::cp932(
            "ファイルタイプ属性が指定されていません。\r\n　　自動的に「ファイル」を設定します。"));
        set_box(Box::cb_f, true);
    }
    if (!any(Box::cb_n, Box::cb_a)) {
        show_info_beep(platform::cp932(
            "ファイル属性が指定されていません。\r\n　自動的に「通常」を設定します。"));
        set_box(Box::cb_n, true);
    }
}

void DataSetRules::update_control_states() {
    bool linked = radio(RadioGroup::rg_syn1) == 1;
    states_.fn_syn1 = states_.cf_fn_syn1 = states_.rg_syn2 = linked;
    switch (radio(RadioGroup::rg_attr1)) {
        case 1:
            states_.attribute_boxes.fill(true);
            // The DOS mask has no bits for N and F.
            states_.attribute_boxes[index(Box::cb_n)] = false;
            states_.attribute_boxes[index(Box::cb_f)] = false;
            states_.gb_attr1 = false;
            states_.gb_attr2 = true;
            break;
        case 2:
            states_.attribute_boxes.fill(true);
            states_.gb_attr1 = states_.gb_attr2 = true;
            break;
        default:
            states_.attribute_boxes.fill(false);
            states_.gb_attr1 = states_.gb_attr2 = false;
            break;
    }
    if (wait_ok1_) states_.wait_time1_sec1 = false;
    if (wait_time1_) states_.wait_time1_sec1 = true;
}

}  // namespace tav
