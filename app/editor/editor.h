// The data-set editor's rules, below its window: the value of every control, the enabling
// rules, the automatic corrections, the change flag with its questions and the buttons.
// The window only shows these values and reports the user's changes; every change of a
// value runs its handler here, whoever made it, as the editor's own code relies on that.
// Texts are code page 932.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "app/store/dataset.h"

namespace tav {

struct AppContext;

// Chooses one file; the window uses a Qt dialog, tests a scripted double.
class FileDialog {
public:
    virtual ~FileDialog() = default;
    // title and filter ("name|pattern") in code page 932; history latest first.
    // True with the chosen file's full path (code page 932); false when cancelled.
    virtual bool choose(std::string_view title, std::string_view filter,
                        const std::vector<std::string>& history, std::string& path) = 0;
};

// Test double: answers from a script (cancel when empty) and records every call.
class ScriptedFileDialog final : public FileDialog {
public:
    struct Call {
        std::string title;
        std::string filter;
        std::vector<std::string> history;
    };
    std::vector<Call> calls;
    std::deque<std::string> answers;  // an empty answer cancels
    bool choose(std::string_view title, std::string_view filter,
                const std::vector<std::string>& history, std::string& path) override;
};

enum class TextField {
    title,
    program,
    command_before,
    target_group,
    command_after,
    linked_name,
    slurm_options
};
enum class RadioGroup { strict_wildcard, use_linked, linked_position, attribute_mode, run_on };
// The eight attribute boxes in their order on the panel, the four relation boxes and the
// error check.
enum class Box {
    normal,
    read_only,
    hidden,
    system,
    archive,
    file,
    directory,
    volume,
    full_full,
    full_part,
    part_full,
    part_part,
    error_check
};

inline constexpr std::size_t kTextFields = 7;
inline constexpr std::size_t kRadioGroups = 5;
inline constexpr std::size_t kBoxes = 13;
inline constexpr std::size_t kAttributeBoxes = 8;  // normal ... volume
inline constexpr std::array<int, kRadioGroups> kRadioItems = {2, 2, 4, 3, 2};

inline constexpr int kNumberLow = 1, kNumberHigh = 9999;
inline constexpr int kWaitLow = 0, kWaitHigh = 999;
// Seconds a program may run: 0 no limit.
inline constexpr int kTimeLimitLow = 0;              // the highest is the record's kTimeLimitHigh
inline constexpr std::size_t kTextFieldBytes = 255;  // what a text field holds and delivers
inline constexpr std::size_t kTitleBytes = 32;

// The enabled state of the controls that the rules switch, and the mode-dependent buttons.
struct ControlStates {
    bool linked_name = false, browse_linked_name = false, linked_position = false;
    std::array<bool, kAttributeBoxes> attribute_boxes{};
    bool relation_group = false, attribute_group = false;
    bool wait_seconds = false;
    bool number = true;
    bool run_enabled = false, run_visible = false;
    bool store_enabled = true, store_visible = true;
    bool clear_enabled = true, clear_visible = true;
};

// A number field's text: a whole number (limited to the range), or the lowest value.
int number_field_value(std::string_view text, int low, int high);
// The code page 932 form of a host file name (UTF-8) that names that same file: false when
// there is none, or when it reads back as another name (a yen sign becomes a backslash).
bool cp932_file_name(std::string_view utf8_name, std::string& cp932_name);
// A target group without the blanks around its ';' separators and at its ends; blanks
// inside an entry are part of a file name and stay.
std::string trim_group_blanks(std::string_view group);
// text cut to at most limit bytes, never between the two bytes of a double-byte character.
std::string cut_text(std::string_view text, std::size_t limit);

class DataSetRules {
public:
    enum class Close { Stay, Run, Cancel };

    // The data sets are those of context (its count rises when a new one is stored); its
    // boxes ask and tell, its help viewer shows the help.
    DataSetRules(AppContext& context, FileDialog& dialog);

    // ---- state
    uint8_t editor_mode() const { return editor_mode_; }
    int32_t shown_number() const { return shown_number_; }
    uint8_t data_changed() const { return data_changed_; }
    const std::vector<std::string>& browse_history() const { return browse_history_; }

    // ---- values of the controls
    int number() const { return number_; }
    const std::string& text(TextField f) const { return texts_[index(f)]; }
    int radio(RadioGroup g) const { return radios_[index(g)]; }
    bool box(Box b) const { return boxes_[index(b)]; }
    bool wait_for_answer() const { return wait_for_answer_; }
    bool wait_for_time() const { return wait_for_time_; }
    int wait_seconds() const { return wait_seconds_; }
    int max_running() const { return max_running_; }
    int time_limit() const { return time_limit_; }
    bool keep_output() const { return keep_output_; }
    const ControlStates& states() const { return states_; }
    const std::string& caption() const { return caption_; }
    const std::string& close_caption() const { return close_caption_; }
    int tab() const { return tab_; }
    // Pop-up hints of the window, taken from the settings each time it is shown.
    bool popup_hints() const { return popup_hints_; }
    // The record that "実行" filled.
    const DataSetRecord& chosen() const { return chosen_; }

    // ---- changes (by the user or by the editor itself); each runs its handler when the
    // value changes
    void set_number(int value);
    void set_text(TextField f, std::string_view value);
    void set_radio(RadioGroup g, int item);
    void set_box(Box b, bool ticked);
    void choose_wait_for_answer();
    void choose_wait_for_time();
    void set_wait_seconds(int value);
    void set_max_running(int value);  // limited to its range
    void set_time_limit(int value);   // limited to its range
    void set_keep_output(bool keep);
    void set_tab(int tab);  // only the page changes

    // ---- opening: the menu commands prepare the mode, then the window is shown
    void prepare_data_set_mode();
    void prepare_run_mode();
    void on_show();
    void on_close();

    // ---- buttons
    void store_clicked();
    void clear_clicked();
    Close close_clicked();
    Close run_clicked();
    // "プレビュー": the shown data set as "実行" would take it (its attribute defaults applied
    // the same way), without storing it or closing the window.
    DataSetRecord preview_record();
    void help_clicked();
    void browse_program_clicked();
    void browse_target_group_clicked();
    void browse_linked_name_clicked();

    // ---- routines
    void show_data_set(const DataSetRecord& record);
    void collect_data_set(DataSetRecord& record) const;
    uint8_t store_shown_data_set(int n);
    void apply_mat_defaults();
    void update_control_states();

private:
    template <class E>
    static std::size_t index(E e) {
        return static_cast<std::size_t>(e);
    }
    int new_number() const;  // data_set_count + 1
    void number_changed();
    void attribute_mode_clicked();
    void wait_seconds_changed();
    void mark_changed() { data_changed_ = 1; }
    bool choose_file(std::string& path);

    AppContext& context_;
    FileDialog& dialog_;
    uint8_t editor_mode_ = 1;
    int32_t shown_number_ = 1;
    uint8_t data_changed_ = 0;
    std::vector<std::string> browse_history_;

    int number_ = 1;
    std::array<std::string, kTextFields> texts_;
    std::array<int, kRadioGroups> radios_{};
    std::array<bool, kBoxes> boxes_{};
    bool wait_for_answer_ = true, wait_for_time_ = false;
    // The shown record's wait_type while neither wait button is chosen (a stored value other
    // than 0 and 1, which means no wait): stored and run as it is until a button is chosen.
    int16_t unchosen_wait_type_ = 0;
    int wait_seconds_ = 0;
    int max_running_ = 0;
    int time_limit_ = 0;
    bool keep_output_ = true;
    ControlStates states_;
    std::string caption_;
    std::string close_caption_;
    int tab_ = 0;
    bool popup_hints_ = false;
    DataSetRecord chosen_{};
};

}  // namespace tav
