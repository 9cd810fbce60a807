// The file loop of one target entry: expand it into files, assemble each command line, ask
// the host, launch the program, ask again.
#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <string_view>

#include "engine/job/job.h"
#include "engine/search/search.h"
#include "engine/trace/trace.h"

namespace veda1 {

namespace {
constexpr const char* kFileLoopId = "A0004:0029";
constexpr const char* kLaunchId = "A0003:0121";
constexpr const char* kTrimId = "A0003:0177";
constexpr uint16_t kBefore = VEDA1_PHASE_BEFORE, kAfter = VEDA1_PHASE_AFTER;
constexpr int32_t kLaunchRefused = -100000;
constexpr int32_t kFirstInstance = 32;
static_assert(static_cast<int>(platform::Unnameable::NoCp932Form) == VEDA1_UNNAMEABLE_NO_CP932);
static_assert(static_cast<int>(platform::Unnameable::HoldsBackslash) == VEDA1_UNNAMEABLE_BACKSLASH);

// The per-entry buffers of the Job, released on every way out of the file loop.
struct EntryBuffers {
    Job& job;
    ~EntryBuffers() {
        for (char** buffer : {&job.launch_text, &job.linked_name_2, &job.linked_name_1,
                              &job.target_path, &job.command_line}) {
            platform::release(*buffer);
            *buffer = nullptr;
        }
        job.launch_text_size = 0;
    }
};

struct SearchGuard {
    SearchState& state;
    ~SearchGuard() { search_destroy(state); }
};

// A path as it goes onto the command line: "./" before a relative one that begins with '-',
// quoted when it holds a blank, a tab or a double quote, so it stays one argument.
std::string_view command_line_form(const char* path, std::string& storage) {
    const bool option_like = path[0] == '-';
    const bool needs_quotes = std::strpbrk(path, " \t\"") != nullptr;
    if (!option_like && !needs_quotes) return path;
    storage = option_like ? std::string("./") + path : std::string(path);
    if (needs_quotes) storage = platform::quote_argument(storage);
    return storage;
}

// Writes the pieces into line (capacity bytes with its zero); false when the line, without
// its trailing blanks, does not fit.
template <std::size_t N>
bool assemble(char* line, std::size_t capacity, const std::array<std::string_view, N>& pieces) {
    std::size_t total = 0;
    for (std::string_view piece : pieces) total += piece.size();
    std::size_t trimmed = total;
    for (auto piece = pieces.rbegin(); piece != pieces.rend(); ++piece) {
        const std::size_t kept = piece->find_last_not_of(' ');
        if (kept != std::string_view::npos) {
            trimmed -= piece->size() - kept - 1;
            break;
        }
        trimmed -= piece->size();
    }
    if (trimmed > capacity - 1) return false;
    // Blanks beyond the capacity are all trailing ones, which the trim removes anyway.
    std::size_t used = 0;
    for (std::string_view piece : pieces) {
        const std::size_t size = std::min(piece.size(), capacity - 1 - used);
        std::memcpy(line + used, piece.data(), size);
        used += size;
    }
    line[used] = 0;
    return true;
}

char* allocate_text(std::size_t bytes) { return static_cast<char*>(platform::allocate(bytes)); }

// Marks the current file for veda1_file_view while its callbacks run.
struct FileViewScope {
    Job& job;
    FileViewScope(Job& j, int32_t failure, const char* entry_drive, const char* entry_directory,
                  const char* name, const char* extension)
        : job(j) {
        job.file_current = true;
        job.view_failure = failure;
        job.view_launch_result = 0;
        job.view_process_id = 0;
        job.view_target_path.clear();
        job.launch_output_fd = -1;
        job.launch_flags = 0;
        // The path that did not fit is still named in full, for the host to show.
        if (failure == VEDA1_FAILURE_NAME_TOO_LONG && job.target_path[0] == 0) {
            job.view_target_path = join_dos_path(entry_drive, entry_directory, name, extension);
        }
    }
    ~FileViewScope() {
        job.file_current = false;
        job.view_failure = job.view_launch_result = job.view_process_id = 0;
        job.view_target_path.clear();
        job.launch_output_fd = -1;
        job.launch_flags = 0;
    }
};

}  // namespace

void trim_trailing(char* text, char byte) {
    trace_entry(kTrimId);
    std::size_t length = std::strlen(text);
    while (length > 0 && text[length - 1] == byte) text[--length] = 0;
}

int32_t launch_program(const char* program, const char* arguments, bool record_child,
                       int32_t* process_id, char** buffer, std::size_t* buffer_size,
                       const platform::StartOptions* options) {
    trace_entry(kLaunchId);
    if (process_id != nullptr) *process_id = 0;
    const std::size_t program_length = std::strlen(program);
    const std::size_t arguments_length = std::strlen(arguments);
    const std::size_t needed = program_length + arguments_length + 2;
    const bool kept = buffer != nullptr && buffer_size != nullptr;
    char* text = kept && *buffer_size >= needed ? *buffer : nullptr;
    if (text == nullptr) {
        // With room to spare, so that the entry's later, longer lines fit as well.
        const std::size_t size = kept ? 2 * needed : needed;
        text = allocate_text(size);
        if (text == nullptr) {
            trace_failure(kLaunchId, 1);
            return -2;
        }
        if (kept) {
            platform::release(*buffer);
            *buffer = text;
            *buffer_size = size;
        }
    }
    // The blank is there also when the arguments are empty.
    std::memcpy(text, program, program_length);
    text[program_length] = ' ';
    std::memcpy(text + program_length + 1, arguments, arguments_length + 1);
    int32_t h = 0;
    try {
        h = platform::start_program(std::string_view(text, program_length + 1 + arguments_length),
                                    program_length, record_child, process_id, options);
    } catch (...) {
        if (!kept) platform::release(text);
        throw;
    }
    if (!kept) platform::release(text);
    return h >= kFirstInstance ? h : kLaunchRefused - h;
}

int8_t run_entry_files(Job& job) {
    int8_t result = -1;
    uint32_t file_number = 0;
    uint16_t phase = 0;
    SearchState state;
    search_init(state);
    SearchGuard search{state};
    trace_entry(kFileLoopId);

    EntryBuffers buffers{job};
    const std::size_t line_size =
        job.buffer_size > kSmallBufferLimit ? job.buffer_size : kDefaultCommandLine;
    job.command_line = allocate_text(line_size);
    if (job.command_line == nullptr) {
        trace_failure(kFileLoopId, 1);
        return -2;
    }
    int32_t subcode = 2;
    for (char** buffer : {&job.target_path, &job.linked_name_1, &job.linked_name_2}) {
        *buffer = allocate_text(kPathBuffer);
        if (*buffer == nullptr) {
            trace_failure(kFileLoopId, subcode);
            return -2;
        }
        ++subcode;
    }
    job.command_line[0] = 0;
    job.target_path[0] = job.linked_name_1[0] = job.linked_name_2[0] = 0;

    // An entry that does not fit pattern is refused here; next_matching_file then fails it.
    search_set_pattern(state, job.current_entry);
    state.use_mat = job.use_mat;
    state.strict = job.strict;
    state.attr_mask = job.attr_mask;
    state.filter = job.mat_filter;
    state.with_unnameable = job.reports_unnameable() ? 1 : 0;

    // The whole listing comes first: files that the run's own programs add to the folder are
    // not taken by this entry, and the files go in name order.
    EntryListing listing;
    if (list_matching_files(state, listing) < 0) {
        trace_failure(kFileLoopId, 8);
        return -1;
    }
    search_reset(state);
    for (const UnnameableName& name : listing.unnameable) {
        Veda1UnnameableName report{name.host_name.c_str(), static_cast<int32_t>(name.reason)};
        phase = VEDA1_PHASE_UNNAMEABLE;
        const int8_t answer = ask_host(job.entry_callback, job.version, &job, &phase,
                                       &job.entry_number, &report, job.user_value);
        if (answer < 0) {
            trace_failure(kFileLoopId, 10);
            return -1;
        }
        if (answer == 0) return 0;
    }
    if (job.reports_file_count()) {
        // Every listed name reaches the launch callback, so the listing is the count.
        job.view_file_number = static_cast<int32_t>(
            std::min<std::size_t>(listing.files.size(), static_cast<std::size_t>(INT32_MAX)));
        phase = VEDA1_PHASE_COUNTED;
        const int8_t answer = ask_host(job.entry_callback, job.version, &job, &phase,
                                       &job.entry_number, &job.entry_count, job.user_value);
        job.view_file_number = 0;
        if (answer < 0) {
            trace_failure(kFileLoopId, 11);
            return -1;
        }
        if (answer == 0) return 0;
    }

    char entry_drive[3], entry_directory[kPathBuffer];
    char file_name[kPathBuffer], file_extension[kPathBuffer];
    // The same for every file of the entry.
    split_dos_path(job.current_entry, entry_drive, entry_directory, nullptr, nullptr);
    for (;;) {
        const char* next = listing.files.take_next();
        if (next == nullptr) {
            result = 1;
            break;
        }
        ++file_number;
        job.view_file_number = static_cast<int32_t>(file_number);

        split_file_name(next, file_name, file_extension);
        std::string target_form, linked_form_1, linked_form_2;
        int32_t failure = 0;
        // A name left out by a failure below never shows the previous file's.
        job.linked_name_1[0] = job.linked_name_2[0] = 0;
        if (!merge_dos_path(job.target_path, entry_drive, entry_directory, file_name,
                            file_extension) ||
            !derive_linked_name(job.linked_name_1, job.cmd_slot_2, entry_drive, entry_directory,
                                file_name, file_extension) ||
            !derive_linked_name(job.linked_name_2, job.cmd_slot_5, entry_drive, entry_directory,
                                file_name, file_extension)) {
            failure = VEDA1_FAILURE_NAME_TOO_LONG;
        } else if (!assemble(job.command_line, line_size,
                             std::array<std::string_view, 13>{
                                 job.cmd_slot_1, job.cmd_slot_1[0] ? " " : "",
                                 command_line_form(job.linked_name_1, linked_form_1),
                                 job.linked_name_1[0] ? " " : "", job.cmd_slot_3,
                                 job.cmd_slot_3[0] ? " " : "",
                                 command_line_form(job.target_path, target_form),
                                 job.target_path[0] ? " " : "", job.cmd_slot_4,
                                 job.cmd_slot_4[0] ? " " : "",
                                 command_line_form(job.linked_name_2, linked_form_2),
                                 job.linked_name_2[0] ? " " : "", job.cmd_slot_6})) {
            failure = VEDA1_FAILURE_LINE_TOO_LONG;
        }
        if (failure != 0) {
            // Nothing is launched with a cut path or a line that overflows its buffer.
            job.command_line[0] = 0;
            // A real run ends here; a dry run shows the file with its failure and goes on.
            if (!job.dry_run()) {
                trace_failure(kFileLoopId, 9);
                break;
            }
        } else {
            trim_trailing(job.command_line, ' ');
        }
        FileViewScope view{job, failure, entry_drive, entry_directory, file_name, file_extension};

        phase = kBefore;
        int32_t skip = VEDA1_LAUNCH_FILE;
        int8_t answer = ask_host(job.launch_callback, job.version, &job, &phase, &file_number,
                                 job.host_skips() ? &skip : nullptr, job.user_value);
        if (answer < 0) {
            trace_failure(kFileLoopId, 5);
            break;
        }
        if (answer == 0) {
            result = 0;
            break;
        }
        if (skip != VEDA1_LAUNCH_FILE) continue;  // skipped: nothing starts, no phase 2

        int32_t launch_result = 0, process_id = 0;
        if (!job.dry_run()) {
            platform::StartOptions options;
            options.output_fd = job.launch_output_fd;
            options.own_process_group = (job.launch_flags & VEDA1_LAUNCH_OWN_GROUP) != 0;
            launch_result =
                launch_program(job.program, job.command_line, !job.host_reaps(), &process_id,
                               &job.launch_text, &job.launch_text_size, &options);
        } else
            launch_result = failure != 0 ? VEDA1_DRY_RUN_NOT_STARTED : VEDA1_DRY_RUN_STARTED;
        job.view_launch_result = launch_result;
        job.view_process_id = process_id;

        phase = kAfter;
        answer = ask_host(job.launch_callback, job.version, &job, &phase, &file_number,
                          &launch_result, job.user_value);
        if (answer < 0) {
            trace_failure(kFileLoopId, 6);
            break;
        }
        if (answer == 0) {
            result = 0;
            break;
        }
        if (!job.dry_run() && job.no_error_check == 0 && launch_result < 0) {
            trace_failure(kFileLoopId, 7);
            break;
        }
    }
    return result;
}

}  // namespace veda1
