// Run control: the run command, the job block filled from a data set, the engine callbacks
// with their waits and the stop flag.
#pragma once

#include <cstdint>

#include "app/store/dataset.h"
#include "veda1.h"

namespace tav {

// What the run needs of the windows (the main window fills it; tests use a double).
class RunUi {
public:
    virtual ~RunUi() = default;
    virtual void lock_menus_for_run() {}
    virtual void unlock_menus_after_run() {}
    // Enables or disables "実行停止" and "強制停止".
    virtual void set_stop_items(bool /*stop_enabled*/, bool /*force_stop_enabled*/) {}
    virtual void minimise_application() {}
    virtual void restore_application() {}
    // Processes pending events without waiting.
    virtual void process_events() {}
    // The platform's default beep.
    virtual void beep() {}
};

RunUi& run_ui();
void set_run_ui(RunUi* ui);  // nullptr restores the silent default

// The record that a run uses; it stays unchanged until the engine call returns.
DataSetRecord& run_record();

// 1 a file, 2 a volume label, 3 a directory, 0 no entry, 253 the search failed otherwise.
uint8_t check_program_file(const char* path, uint16_t* attribute = nullptr);

// Fills block from record and the settings (slots by the linked-name position).
void fill_job_block(const DataSetRecord& record, JobParams& block);

// True while an engine call of a run is still on the stack (also after a force stop).
// Everything that runs meanwhile is called from inside that call (a wait or a box of a
// callback), so nothing may wait for it in place: run_command defers a run chosen then
// and starts it once the call has returned.
bool engine_call_active();

// Runs record through the engine; its signed 8-bit result. Texts of the record that do
// not end inside their field are cut at the field's last byte first.
int8_t run_data_set(DataSetRecord& record);

// Tests the program of record, runs it and reports the outcome ("実行ファイルが見つかりません。",
// "実行に失敗しました。", or the beep and "実行が終了しました。" as the settings allow).
// Its texts are cut at their fields' last bytes before anything reads them.
// True when the run ended normally.
bool run_checked(DataSetRecord& record);

// The engine callbacks.
int16_t launch_callback(uint16_t, void*, void*, void*, void*, uint32_t, uint32_t);
int16_t entry_callback(uint16_t, void*, void*, void*, void*, uint32_t, uint32_t);
int16_t spare_callback(uint16_t, void*, void*, void*, void*, uint32_t, uint32_t);
int16_t error_callback(uint16_t, void*, void*, void*, void*, uint32_t, uint32_t);

// Waits seconds on a monotonic clock, sleeping a few milliseconds between passes and
// processing events in each pass unless wait_without_events is set.
void timed_wait(int16_t seconds);

// The run command once the editor has closed through "実行" with the chosen record:
// refuses a second run, checks the program, runs, reports, unlocks the menus.
// The record is copied into run_record only when the run is accepted; a run chosen while
// a force-stopped engine call is unwinding starts right after that call has returned.
void run_command(const DataSetRecord& chosen);

}  // namespace tav
