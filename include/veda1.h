// Public interface of the engine library libVEDA1.so for host programs.
// Every text crossing this interface is code page 932, zero-terminated, except the host name
// of a Veda1UnnameableName.
//
// Order. The entries of the target group are walked one after another, each read when its
// turn comes (files that earlier launches made are seen by later entries). Each entry is
// listed whole before its first launch (files that the run's programs add to its folder are
// not taken by that entry) and yields its files in name order, as the desktop's file managers
// list a folder: ASCII letters without case, a run of digits by its value (img2 before img10,
// IMG02 and img2 equal), every other character by its code page 932 code (a double-byte
// character as one unit, so Japanese names come after ASCII ones); names equal so by their
// bytes ("A.txt" before "a.txt"). A name that begins another comes first, and "." comes before
// digits and letters ("img" before "img.png" before "img1.png" before "imgA.png"). The same
// order holds for a real run, a dry run and every version of the block.
//
// Children. The engine starts programs with posix_spawn and never waits for them to end.
// With version 1 (and version 2 without VEDA1_HOST_REAPS) it keeps the ids of the programs it
// started and reaps those that have ended at each launch and at the end of each TAV() call; it
// never reaps any other child of the host. A program that ends after the call returned stays a
// zombie until the next engine call, unless the host reaps it by its id, which version 1 does
// not give. So a host that lives long, or that wants the exit statuses, uses version 2 with
// VEDA1_HOST_REAPS: the engine then keeps no id and reaps nothing it started, and the host must
// reap every started program itself (waitpid or a pidfd on the id veda1_file_view gives in
// phase 2). A host that waits for children with waitpid(-1, ...) or ignores SIGCHLD takes the
// statuses away from the engine's own reaping; that is harmless, the engine drops ids that are
// gone.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Seven-argument callback; only the sign of the answer counts
// (positive: go on, 0: stop, negative: error).
typedef int16_t (*HostCallback)(uint16_t version, void* job, void* arg3, void* arg4, void* arg5,
                                uint32_t arg6, uint32_t user_value);

// The phase of a launch or entry callback, a uint16_t that arg3 points to.
#define VEDA1_PHASE_BEFORE 1      // before the entry's files, before a launch
#define VEDA1_PHASE_AFTER 2       // after the entry's files, after a launch
#define VEDA1_PHASE_UNNAMEABLE 3  // entry callback, VEDA1_REPORT_UNNAMEABLE only
#define VEDA1_PHASE_COUNTED 4     // entry callback, VEDA1_REPORT_FILE_COUNT only
// The phase a callback received (0 when arg3 is null).
static inline uint16_t veda1_phase(const void* arg3) {
    return arg3 != NULL ? *(const uint16_t*)arg3 : (uint16_t)0;
}

// Versions of the job block that TAV() accepts. Version 1 ignores ext_flags.
#define VEDA1_VERSION_CLASSIC 1
#define VEDA1_VERSION_EXTENDED 2

// Bits of ext_flags (version 2). A bit this engine does not know makes TAV() give 255 at once,
// as a version it does not know does.
//
// VEDA1_HOST_REAPS: the engine neither records nor reaps the programs it starts; the host must
// reap them (waitpid/pidfd on the process id veda1_file_view gives in phase 2).
#define VEDA1_HOST_REAPS 0x1u
// VEDA1_DRY_RUN: walk, search, filter, linked names and command-line assembly as in a real
// run, but never start a program. Phase 2 of the launch callback then gets launch result 32
// and process id 0. A file whose assembly fails is still called in phase 1 and phase 2, with
// `failure` set and launch result -1; the dry run goes on with the next file (a real run would
// end there). Such per-file failures are not recorded in the error trace; every other error is
// reported as in a real run. Nothing is started, no file is written, no child is recorded.
#define VEDA1_DRY_RUN 0x2u
// VEDA1_HOST_SKIPS: the host decides per file whether it starts. Phase 1 of the launch
// callback then gets as its fifth argument (arg5, which is 0 otherwise) the address of an
// int32_t holding VEDA1_LAUNCH_FILE. A host that writes VEDA1_SKIP_FILE (or any value but 0)
// there and answers positively skips the file: nothing is started, there is no phase 2 for
// it, nothing goes into the error trace, and the loop goes on with the next file. The file
// still counts among the entry's files (Veda1FileView.file_number, the entry's phase 2), so an
// entry whose files are all skipped did find files. Answers 0 and negative stop or fail as
// always, whatever the place holds. A dry run skips in the same way. A file whose assembly
// fails in a real run ends the run before phase 1, so it cannot be skipped.
#define VEDA1_HOST_SKIPS 0x4u
#define VEDA1_LAUNCH_FILE 0
#define VEDA1_SKIP_FILE 1
// VEDA1_REPORT_UNNAMEABLE: the host is told of the names that the search leaves out because
// the system cannot name them (VEDA1_UNNAMEABLE_*). For each such name in the entry's folder
// that matches the entry (DOS matching and the strict match on its host form, with UTF-8
// characters as units) and passes the attribute filter, the entry callback is called with
// phase VEDA1_PHASE_UNNAMEABLE: arguments the address of the phase, the address of the entry
// number (read only), the address of a Veda1UnnameableName (valid until the callback
// returns), 0, user_value. The calls come after the entry's listing and before its first
// launch, ordered by the names' bytes, between phase 1 and phase 2 of the entry. Positive goes
// on, 0 stops the walk as in the other phases, negative fails it (sub-code 10 of the file loop
// "A0004:0029"). Without the flag such names are left out silently, as always. The names
// never count among the entry's files and never reach the launch callback.
#define VEDA1_REPORT_UNNAMEABLE 0x8u
// VEDA1_REPORT_FILE_COUNT: the host is told how many files each entry yields, once the
// entry's listing is known and before its first launch, so that a progress total needs no
// walk of its own. The entry callback is then called once per entry with phase
// VEDA1_PHASE_COUNTED: arguments the address of the phase, the address of the entry number
// (read only), the address of the int16_t number of entries of the target group (read only),
// 0, user_value; veda1_file_view gives the count as file_number. The count is the number of
// names that passed the match and the attribute filter: every file the launch callback will
// be called for, a file that the host skips (VEDA1_HOST_SKIPS), whose assembly fails or whose
// launch fails included; names that the search leaves out (VEDA1_UNNAMEABLE_*) are not
// counted. An entry that finds nothing is reported with 0. Files that earlier entries' programs
// made are counted by the entry that finds them, since each entry is listed when its turn
// comes; a run that stops early never reports the entries it did not reach. The call comes
// after the entry's VEDA1_PHASE_UNNAMEABLE calls, between phase 1 and phase 2 of the entry.
// Positive goes on, 0 stops the walk, negative fails it (sub-code 11 of the file loop
// "A0004:0029"). Without the flag there is no such call.
#define VEDA1_REPORT_FILE_COUNT 0x10u
#define VEDA1_KNOWN_FLAGS                                                            \
    (VEDA1_HOST_REAPS | VEDA1_DRY_RUN | VEDA1_HOST_SKIPS | VEDA1_REPORT_UNNAMEABLE | \
     VEDA1_REPORT_FILE_COUNT)

// Values of Veda1UnnameableName.reason.
#define VEDA1_UNNAMEABLE_NO_CP932 1   // the name has no code page 932 form
#define VEDA1_UNNAMEABLE_BACKSLASH 2  // it holds '\', which the system reads as a separator

// Values of Veda1FileView.failure. A real run ends at such a file without calling back and
// records sub-code 9 of the file loop for either.
#define VEDA1_FAILURE_LINE_TOO_LONG 9   // the command line does not fit buffer_size
#define VEDA1_FAILURE_NAME_TOO_LONG 10  // the target path or a linked name exceeds 259 bytes
// Launch result of a file whose assembly failed in a dry run.
#define VEDA1_DRY_RUN_NOT_STARTED (-1)
// Launch result of every other file of a dry run.
#define VEDA1_DRY_RUN_STARTED 32

#pragma pack(push, 1)

// Attribute filter of the MAT way of search: seven little-endian 16-bit words.
typedef struct MatFilter {
    uint16_t types;
    uint16_t attr_f;
    uint16_t attr_d;
    uint16_t attr_v;
    uint16_t modes_f;
    uint16_t modes_d;
    uint16_t modes_v;
} MatFilter;

// The job parameter block: packed, addresses take sizeof(void*) bytes.
typedef struct JobParams {
    uint16_t version;
    const char* program;
    const char* cmd_slot_1;
    const char* cmd_slot_2;
    const char* cmd_slot_3;
    const char* cmd_slot_4;
    const char* cmd_slot_5;
    const char* cmd_slot_6;
    uint16_t buffer_size;
    uint16_t attr_mask;
    MatFilter mat_filter;
    char* target_group;  // rewritten in place (normalised) by the engine
    const char* separator;
    uint8_t no_error_check;
    uint8_t use_mat;
    uint8_t strict;
    uint8_t reserved_1[2];
    HostCallback launch_callback;
    HostCallback entry_callback;
    HostCallback spare_callback;
    uint32_t ext_flags;  // VEDA1_* bits; read only when version is 2
    uint8_t reserved_2[16];
    HostCallback error_callback;
    uint8_t reserved_3[24];
    int16_t entry_count;  // written by the engine
    uint32_t user_value;
} JobParams;

// The engine context: the error trace shared by every caller of the library.
typedef struct EngineContext {
    int32_t trace_codes[5];
    char trace_ids[5][21];
    uint8_t trace_used[5];
    uint8_t trace_count;
    uint8_t trace_enabled;
} EngineContext;

#pragma pack(pop)

// What the engine holds for the current file of a version-2 call. Valid only inside a launch or
// entry callback of that call, for the `job` argument the callback received, until it returns.
// In an entry callback only `entry`, `program` and `file_number` (the files found so far in
// this entry: 0 in phase 1, and still 0 in phase 2 for an entry that found nothing; in phase
// VEDA1_PHASE_COUNTED the files the entry will yield) are set; the other texts are "" and the
// numbers 0.
typedef struct Veda1FileView {
    const char* entry;          // the target entry being walked
    const char* program;        // the program as the launch uses it
    const char* command_line;   // the assembled argument text (what follows the program);
                                // "" when the assembly failed
    const char* target_path;    // full path of the current file (uncut also when over the limit)
    const char* linked_name_1;  // "" when the data set has none (or it is over the limit)
    const char* linked_name_2;
    int32_t file_number;    // of the current entry, from 1
    int32_t launch_result;  // phase 2: >= 32 started, else -100000 - code or -2; dry run:
                            // 32, or -1 for a file that failed; phase 1: 0
    int32_t process_id;     // phase 2 of a started program: its id; else 0
    int32_t failure;        // 0, or VEDA1_FAILURE_* of what failed for this file
} Veda1FileView;

// How the program of the current file is started (version 2, real runs). Given in phase 1 of
// the launch callback through veda1_set_launch_options, for that one launch; every launch
// starts as always unless its phase 1 gives options.
typedef struct Veda1LaunchOptions {
    // Standard output and standard error of the program both become this descriptor of the
    // host (one file description, so the order of what the program writes is kept); -1
    // leaves them the host's. The engine never closes it: the host does, after phase 2.
    int32_t output_fd;
    uint32_t flags;  // VEDA1_LAUNCH_*
} Veda1LaunchOptions;
// The program leads a process group of its own (the host can signal it with all it starts).
#define VEDA1_LAUNCH_OWN_GROUP 0x1u
#define VEDA1_LAUNCH_KNOWN_FLAGS VEDA1_LAUNCH_OWN_GROUP

// A name that the search leaves out (VEDA1_REPORT_UNNAMEABLE).
typedef struct Veda1UnnameableName {
    const char* host_name;  // the bare name as the folder holds it: the host's own bytes
                            // (UTF-8 on a UTF-8 system, possibly invalid), not code page 932
    int32_t reason;         // VEDA1_UNNAMEABLE_*
} Veda1UnnameableName;

// Runs a job; 1 done, 0 stopped, 2 no entries, 254/255 failed (negative as int8_t). Accepts
// version 1 and version 2 (ext_flags read); any other version gives 255 with nothing read.
// The callbacks receive the block's version as their first argument.
uint8_t TAV(JobParams* params);
// Removes every line that begins with key from the text file at path; 0, -1 or -2.
// The filtered text goes to a temporary file first (in TMP, else TEMP, else the current
// folder), then replaces the file in one of two ways:
//   - a file in a folder this user can write, with one link: a new file beside it is
//     written, flushed and renamed over it (a crash leaves the old or the new text, whole);
//     through a symbolic link, the file it leads to is replaced and the link stays;
//   - a file in a folder this user cannot write, or with more than one link (hard links):
//     the file itself is rewritten from its start, cut to the new length and flushed, so it
//     keeps working there and every link keeps the new text (a crash in the middle may
//     leave a mixed file).
// A file that is read-only, or that this user may not write, is refused either way.
int16_t DLINE(const char* path, const char* key);
// Exit procedure of the library; gives 1.
int16_t WEP(int16_t parameter);
// Read-only view of the current engine context, for tests and diagnostics.
const EngineContext* veda1_trace(void);
// Fills view for the current file of a version-2 call: 1 filled, 0 when job is not the Job of
// a version-2 call in progress on this thread or no entry is current (view is then unchanged).
int veda1_file_view(const void* job, Veda1FileView* view);
// Sets how the program of the current file starts: 1 taken, 0 refused (job is not a version-2
// real run in progress on this thread, no file is current or its launch is over, or flags
// holds a bit this engine does not know). Call it in phase 1 of the launch callback.
int veda1_set_launch_options(const void* job, const Veda1LaunchOptions* options);
// Splits an argument text exactly as the program start does (runs of blanks and tabs divide,
// a double-quoted run is part of one argument without its quotes, "" inside quotes is one
// quote). Calls each(argument, length, context) once per argument, in order; the argument is
// zero-terminated and valid only during that call. Gives the number of arguments, or -1 when
// arguments is null. each may be null to count only.
int32_t veda1_split_arguments(const char* arguments,
                              void (*each)(const char* argument, size_t length, void* context),
                              void* context);

#ifdef __cplusplus
}  // extern "C"

static_assert(sizeof(MatFilter) == 14);
static_assert(sizeof(EngineContext) == 132);
static_assert(offsetof(EngineContext, trace_ids) == 20);
static_assert(offsetof(EngineContext, trace_used) == 125);
static_assert(offsetof(EngineContext, trace_count) == 130);
static_assert(offsetof(EngineContext, trace_enabled) == 131);
#if UINTPTR_MAX == 0xFFFFFFFFFFFFFFFFu
static_assert(offsetof(JobParams, program) == 2);
static_assert(offsetof(JobParams, cmd_slot_1) == 10);
static_assert(offsetof(JobParams, cmd_slot_6) == 50);
static_assert(offsetof(JobParams, buffer_size) == 58);
static_assert(offsetof(JobParams, attr_mask) == 60);
static_assert(offsetof(JobParams, mat_filter) == 62);
static_assert(offsetof(JobParams, target_group) == 76);
static_assert(offsetof(JobParams, separator) == 84);
static_assert(offsetof(JobParams, no_error_check) == 92);
static_assert(offsetof(JobParams, use_mat) == 93);
static_assert(offsetof(JobParams, strict) == 94);
static_assert(offsetof(JobParams, launch_callback) == 97);
static_assert(offsetof(JobParams, entry_callback) == 105);
static_assert(offsetof(JobParams, spare_callback) == 113);
static_assert(offsetof(JobParams, ext_flags) == 121);
static_assert(offsetof(JobParams, reserved_2) == 125);
static_assert(offsetof(JobParams, error_callback) == 141);
static_assert(offsetof(JobParams, entry_count) == 173);
static_assert(offsetof(JobParams, user_value) == 175);
static_assert(sizeof(JobParams) == 179);
static_assert(offsetof(Veda1FileView, file_number) == 48);
static_assert(sizeof(Veda1FileView) == 64);
#else
static_assert(offsetof(JobParams, ext_flags) == 73);
static_assert(sizeof(JobParams) == 127);
#endif
#endif
