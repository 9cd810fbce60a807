#include "app/run/run.h"

#include <algorithm>
#include <optional>

#include "app/core/files.h"
#include "app/core/messages.h"
#include "app/core/paths.h"
#include "app/core/settings.h"
#include "app/core/text.h"
#include "platform/platform.h"

namespace tav {

namespace {

RunUi silent_ui;
RunUi* current_ui = &silent_ui;

// Texts the block points to; they must outlive every engine call.
constexpr char kEmptyText[] = "";
constexpr char kSeparator[] = ";";

constexpr uint16_t kDefaultAttrMask = 39;  // R, H, S, A
constexpr int16_t kPhaseAfter = 2;
constexpr int kWaitPassMilliseconds = 5;

// Depth of engine calls on the stack, and the record the innermost one runs.
int engine_depth = 0;
const DataSetRecord* running_record = nullptr;

// A run chosen while a force-stopped engine call is still unwinding below us on the stack;
// it starts once that call has returned.
std::optional<DataSetRecord> deferred_run;

// A record from the data file is untrusted: every text must end inside its field, since
// the engine reads the texts as zero-terminated strings.
void terminate_texts(DataSetRecord& record) {
    record.title[sizeof record.title - 1] = 0;
    record.program[sizeof record.program - 1] = 0;
    record.cmd_before[sizeof record.cmd_before - 1] = 0;
    record.target_group[sizeof record.target_group - 1] = 0;
    record.cmd_after[sizeof record.cmd_after - 1] = 0;
    record.linked_name[sizeof record.linked_name - 1] = 0;
}

int16_t stop_or_go() { return stop_requested == 1 ? 0 : 1; }

}  // namespace

RunUi& run_ui() { return *current_ui; }

void set_run_ui(RunUi* ui) { current_ui = ui != nullptr ? ui : &silent_ui; }

DataSetRecord& run_record() {
    static DataSetRecord record = [] {
        DataSetRecord r{};
        new_data_set(r);
        return r;
    }();
    return record;
}

uint8_t check_program_file(const char* path, uint16_t* attribute) {
    trace_entry("A0003:0100");
    uint16_t found_attribute = 0;
    uint8_t result = probe_file(path, &found_attribute);
    if (attribute != nullptr) *attribute = found_attribute;
    if (result != 1) return result;
    if (found_attribute & platform::kAttrVolume) return 2;
    if (found_attribute & platform::kAttrDirectory) return 3;
    return 1;
}

void fill_job_block(const DataSetRecord& record, JobParams& block) {
    // The engine normalises the target group in place; callers hand in records they own.
    auto& target = const_cast<DataSetRecord&>(record);
    block.version = 1;
    block.program = record.program;

    const char* slots[6] = {kEmptyText, kEmptyText, kEmptyText, kEmptyText, kEmptyText, kEmptyText};
    if (record.use_linked != 1) {
        slots[0] = record.cmd_before;
        slots[3] = record.cmd_after;
    } else {
        switch (record.linked_position) {
            case 0:
                slots[1] = record.linked_name;
                slots[2] = record.cmd_before;
                slots[3] = record.cmd_after;
                break;
            case 1:
                slots[0] = record.cmd_before;
                slots[1] = record.linked_name;
                slots[3] = record.cmd_after;
                break;
            case 2:
                slots[0] = record.cmd_before;
                slots[4] = record.linked_name;
                slots[5] = record.cmd_after;
                break;
            case 3:
                slots[0] = record.cmd_before;
                slots[3] = record.cmd_after;
                slots[4] = record.linked_name;
                break;
            default:
                break;  // an unknown position puts nothing on the command line
        }
    }
    block.cmd_slot_1 = slots[0];
    block.cmd_slot_2 = slots[1];
    block.cmd_slot_3 = slots[2];
    block.cmd_slot_4 = slots[3];
    block.cmd_slot_5 = slots[4];
    block.cmd_slot_6 = slots[5];

    // Kilobytes to bytes in 16 bits: 64 and more wrap around, as the engine always saw it.
    block.buffer_size =
        static_cast<uint16_t>(static_cast<uint16_t>(app_settings().buffer_kilobytes) * 1024u);
    block.attr_mask = record.attr_mode == 0 ? kDefaultAttrMask : record.attr_mask;
    block.mat_filter = record.mat_filter;
    block.target_group = target.target_group;
    block.separator = kSeparator;
    block.no_error_check = record.no_error_check;
    block.use_mat = record.attr_mode == 2 ? 1 : 0;
    block.strict = record.strict_wildcard;
    block.launch_callback = launch_callback;
    block.entry_callback = entry_callback;
    block.spare_callback = spare_callback;
    block.error_callback = error_callback;
}

bool engine_call_active() { return engine_depth > 0; }

int8_t run_data_set(DataSetRecord& record) {
    uint8_t result = 255;
    terminate_texts(record);
    JobParams block{};
    fill_job_block(record, block);

    const bool minimise = app_settings().no_minimise_during_run == 0;
    if (minimise) run_ui().minimise_application();
    run_in_progress = 1;

    const DataSetRecord* outer_record = running_record;
    running_record = &record;
    ++engine_depth;
    result = TAV(&block);
    --engine_depth;
    running_record = outer_record;

    run_in_progress = 0;
    stop_requested = 0;
    if (minimise) run_ui().restore_application();
    return static_cast<int8_t>(result);
}

int16_t launch_callback(uint16_t, void*, void* phase, void*, void*, uint32_t, uint32_t) {
    if (stop_requested == 1) return 0;
    int16_t phase_value = 0;
    if (phase != nullptr) phase_value = *static_cast<const int16_t*>(phase);
    if (phase_value != kPhaseAfter) return 1;

    const DataSetRecord& record = running_record != nullptr ? *running_record : run_record();
    switch (record.wait_type) {
        case 0:
            return ask_yes_no(platform::cp932("続行しますか？")) == kYes ? 1 : 0;
        case 1:
            timed_wait(record.wait_seconds);
            return 1;
        default:
            return 1;
    }
}

int16_t entry_callback(uint16_t, void*, void*, void*, void*, uint32_t, uint32_t) {
    return stop_or_go();
}

int16_t spare_callback(uint16_t, void*, void*, void*, void*, uint32_t, uint32_t) {
    return stop_or_go();
}

int16_t error_callback(uint16_t, void*, void*, void*, void*, uint32_t, uint32_t) { return -1; }

void timed_wait(int16_t seconds) {
    const double end = platform::monotonic_seconds() + seconds;
    for (;;) {
        double now = platform::monotonic_seconds();
        if (now >= end) return;
        if (app_settings().wait_without_events == 0) run_ui().process_events();
        // Sleep the pass, but never past the end of the wait.
        double remaining_ms = (end - platform::monotonic_seconds()) * 1000.0;
        int pause = static_cast<int>(std::clamp(remaining_ms, 0.0, double(kWaitPassMilliseconds)));
        platform::sleep_milliseconds(std::max(pause, 1));
    }
}

bool run_checked(DataSetRecord& record) {
    // The program test reads the record's texts too.
    terminate_texts(record);
    if (check_program_file(record.program) != 1) {
        show_error(platform::cp932("実行ファイルが見つかりません。"));
        return false;
    }
    if (run_data_set(record) < 0) {
        show_error(platform::cp932("実行に失敗しました。"));
        return false;
    }
    if (app_settings().no_beep_after_run == 0) run_ui().beep();
    if (app_settings().no_end_message == 0) show_info(platform::cp932("実行が終了しました。"));
    return true;
}

void run_command(const DataSetRecord& chosen) {
    if (run_in_progress == 1 || deferred_run.has_value()) {
        show_warning(platform::cp932("現在実行中につき、実行できません"));
        return;
    }
    if (engine_call_active()) {
        // A force-stopped call is still on the stack below this handler; waiting here would
        // never see it return, so the run starts as soon as that call has unwound.
        deferred_run = chosen;
        return;
    }
    run_record() = chosen;
    for (;;) {
        const AppSettings& settings = app_settings();
        run_ui().set_stop_items(true, settings.allow_force_stop != 0);
        const bool lock = settings.allow_editing_during_run == 0;
        if (lock) run_ui().lock_menus_for_run();

        run_checked(run_record());

        run_ui().unlock_menus_after_run();
        run_ui().set_stop_items(false, false);

        if (!deferred_run.has_value() || engine_call_active()) return;
        run_record() = *deferred_run;
        deferred_run.reset();
    }
}

}  // namespace tav
