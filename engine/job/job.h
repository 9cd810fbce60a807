// The job side of the engine: the working record of one engine call, the list routines that
// cut a target group into entries, the walk over the entries, the file loop of one entry with
// its command-line assembly and launch, and the error reports put before the host.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/platform.h"
#include "veda1.h"

namespace veda1 {

// Every path buffer of the engine: the longest path and its terminating zero.
inline constexpr std::size_t kPathBuffer = platform::kMaxPath + 1;
// A buffer_size of this or less selects the default command-line buffer.
inline constexpr uint16_t kSmallBufferLimit = 128;
inline constexpr std::size_t kDefaultCommandLine = 2048;

// Working record of one engine call; the launch and entry callbacks receive its address.
struct Job {
    const char* program;
    const char* cmd_slot_1;
    const char* cmd_slot_2;  // linked-name pattern
    const char* cmd_slot_3;
    const char* cmd_slot_4;
    const char* cmd_slot_5;  // linked-name pattern
    const char* cmd_slot_6;
    uint16_t buffer_size;
    uint16_t attr_mask;
    MatFilter mat_filter;
    char* target_group;  // the caller's text
    const char* separator;
    uint8_t no_error_check;
    uint8_t use_mat;
    uint8_t strict;
    uint16_t version;
    HostCallback launch_callback;
    HostCallback entry_callback;
    HostCallback spare_callback;
    char* current_entry;  // allocated copy of the entry being walked
    char* command_line;   // command line of the current file
    char* target_path;    // kPathBuffer bytes each
    char* linked_name_1;
    char* linked_name_2;
    // The text of a launch, kept for the entry's later launches (launch_text_size bytes).
    char* launch_text;
    std::size_t launch_text_size;
    int16_t entry_count;
    int16_t entry_number;  // of the entry being walked, as the walk numbers it
    uint32_t user_value;

    // Version 2 only (ext_flags is 0 for version 1).
    uint32_t ext_flags;
    Job* outer_call;  // the next older version-2 call in progress on this thread
    // What veda1_file_view gives for the current file, set before each callback.
    bool file_current;
    int32_t view_file_number;
    int32_t view_launch_result;
    int32_t view_process_id;
    int32_t view_failure;
    std::string view_target_path;  // the uncut target path when it exceeds the longest path
    // How the current file's program is started, as the host asked in phase 1.
    int32_t launch_output_fd;  // -1 inherited
    uint32_t launch_flags;     // VEDA1_LAUNCH_*

    bool dry_run() const { return (ext_flags & VEDA1_DRY_RUN) != 0; }
    bool host_reaps() const { return (ext_flags & VEDA1_HOST_REAPS) != 0; }
    bool host_skips() const { return (ext_flags & VEDA1_HOST_SKIPS) != 0; }
    bool reports_unnameable() const { return (ext_flags & VEDA1_REPORT_UNNAMEABLE) != 0; }
    bool reports_file_count() const { return (ext_flags & VEDA1_REPORT_FILE_COUNT) != 0; }
};

// Makes a version-2 Job visible to veda1_file_view for as long as the object lives.
class LiveCall {
public:
    explicit LiveCall(Job& job);
    ~LiveCall();
    LiveCall(const LiveCall&) = delete;
    LiveCall& operator=(const LiveCall&) = delete;

private:
    Job& job_;
};
// The version-2 Job in progress on this thread at that address, or nullptr.
Job* find_live_call(const void* job);

// How run_job reports errors to the host's error callback.
struct ReportContext {
    uint16_t version;
    JobParams* params;
    int32_t outcome;  // its low 8 bits become the result of the call
    HostCallback error_callback;
    int32_t subcode;
    uint16_t message;
};

// ------------------------------------------------------------------ list routines
// Offset of the first occurrence of separator in text, or -1.
int32_t find_separator(const char* text, const char* separator);
// Copies the text from source (terminating zero included) down to destination.
void remove_span(char* source, char* destination);
// Cuts one separator at the end of text.
void drop_trailing_separator(char* text, const char* separator);
// Removes separators at the start of text and reduces every run of them to one.
void collapse_separators(char* text, const char* separator);
// collapse_separators, then drop_trailing_separator.
void normalize_list(char* text, const char* separator);
// Number of entries; -1 when there are more than a signed 16-bit count holds.
int16_t count_entries(const char* text, const char* separator);
// Offset at which the n-th separator starts; -3 fewer separators; -1 bad arguments.
int32_t nth_separator_offset(const char* text, const char* separator, int16_t n);
// 1 found (start and length stored), 0 no entry n, -1 failure.
int locate_entry(const char* text, const char* separator, int16_t n, int32_t* start,
                 int32_t* length);
// Newly allocated copy of entry n (release with platform::release), or nullptr.
char* fetch_entry(const char* text, const char* separator, int16_t n, int32_t* length);

// ------------------------------------------------------------------------- walk
// 1 done, 0 stopped, 2 no entries, -1 failure, -2 an entry was not available.
int8_t walk_target_group(Job& job);

// ------------------------------------------------------------ file loop, paths
// 1 no more files, 0 stopped by the launch callback, -1 failure, -2 no memory.
int8_t run_entry_files(Job& job);

// Fills each given place (kPathBuffer bytes; the drive needs 3) with its component of
// path; an absent component gives the empty text.
void split_dos_path(const char* path, char* drive, char* directory, char* name, char* extension);
// A bare file name split at its last dot; "." and ".." have no extension.
void split_file_name(const char* file_name, char* name, char* extension);
// Fills path (kPathBuffer bytes) from the components; false, with path empty, when the
// result would exceed the longest path.
bool merge_dos_path(char* path, const char* drive, const char* directory, const char* name,
                    const char* extension);
// The same path without the length limit.
std::string join_dos_path(const char* drive, const char* directory, const char* name,
                          const char* extension);
// The linked name that pattern gives for the current file (into kPathBuffer bytes); false
// when it would exceed the longest path.
bool derive_linked_name(char* linked_name, const char* pattern, const char* entry_drive,
                        const char* entry_directory, const char* file_name,
                        const char* file_extension);

// >= 32 started; -100000 - code when the platform refused; -2 no memory for the launch text.
// record_child false: the platform keeps no id of the program (the host reaps it). The
// started program's id goes to process_id when given (0 when nothing was started).
// buffer, when given, is a block of *buffer_size bytes (none at first) that the launch text
// goes into; a larger one replaces it when it is too small, and the caller releases it.
// options: how the host asked the program to be started (nullptr: as always).
int32_t launch_program(const char* program, const char* arguments, bool record_child = true,
                       int32_t* process_id = nullptr, char** buffer = nullptr,
                       std::size_t* buffer_size = nullptr,
                       const platform::StartOptions* options = nullptr);
// Removes every occurrence of byte at the end of text.
void trim_trailing(char* text, char byte);

// ------------------------------------------------------------- entry, reports
// The engine call once the version is accepted; the 8-bit result of TAV.
uint8_t run_job(JobParams& params);
// Puts an error before the host: 0 continue, -1 stop, -2 abort.
int report_error(ReportContext& context, const char* identifier, int32_t subcode, uint16_t message,
                 int32_t on_continue, int32_t on_stop, int32_t on_abort);
// -1, 0 or 1 by the sign of value.
int8_t answer_sign(int32_t value);
// Calls a host callback and gives the sign of its answer; a missing callback counts as an
// error (-1) instead of a jump to nowhere.
int8_t ask_host(HostCallback callback, uint16_t version, void* job, void* arg3, void* arg4,
                void* arg5, uint32_t user_value);

}  // namespace veda1
