// The C exports of the library and its load and unload steps. No exception leaves here.
#include <string>
#include <vector>

#include "engine/job/job.h"
#include "engine/trace/trace.h"

// C linkage keeps the names unmangled for lookup by name; default visibility exports them even
// from a build that hides its symbols.
#define VEDA1_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
constexpr uint8_t kFailed = 255;

// Version 1, or version 2 asking only for what this engine knows.
bool accepted(const JobParams& params) {
    if (params.version == VEDA1_VERSION_CLASSIC) return true;
    // One bit outside the known flags refuses the whole call: if the known flags were 0x3, a
    // request of 0x5 would leave 0x4.
    return params.version == VEDA1_VERSION_EXTENDED && (params.ext_flags & ~VEDA1_KNOWN_FLAGS) == 0;
}
}  // namespace

VEDA1_EXPORT uint8_t TAV(JobParams* params) {
    if (params == nullptr) return kFailed;
    // Nothing else of the block is read when the version does not match.
    if (!accepted(*params)) return kFailed;
    uint8_t result = kFailed;
    try {
        result = veda1::run_job(*params);
    } catch (...) {
        result = kFailed;
    }
    // Programs that have ended by now are not left as zombies until the next run.
    platform::reap_children();
    return result;
}

// Fills the view and returns 1, or returns 0 and leaves it untouched. The texts are not copied:
// they point into the job's buffers, which are reused for the next file and released after the
// entry, so a host must copy what it keeps.
VEDA1_EXPORT int veda1_file_view(const void* job, Veda1FileView* view) {
    if (view == nullptr) return 0;
    const veda1::Job* call = veda1::find_live_call(job);
    if (call == nullptr || call->current_entry == nullptr) return 0;
    // False in the callbacks for unnameable names and for the file count: texts of a file are then
    // empty and its results 0, while entry, program and file_number are still given.
    const bool file = call->file_current;
    auto text = [file](const char* buffer) { return file && buffer != nullptr ? buffer : ""; };
    view->entry = call->current_entry;
    view->program = call->program;
    view->command_line = text(call->command_line);
    // view_target_path is filled only when the path did not fit its buffer and target_path is
    // empty.
    view->target_path =
        call->view_target_path.empty() ? text(call->target_path) : call->view_target_path.c_str();
    view->linked_name_1 = text(call->linked_name_1);
    view->linked_name_2 = text(call->linked_name_2);
    view->file_number = call->view_file_number;
    view->launch_result = file ? call->view_launch_result : 0;
    view->process_id = file ? call->view_process_id : 0;
    view->failure = file ? call->view_failure : 0;
    return 1;
}

// Works only in the callback before a launch: afterwards the process id or the launch result is
// nonzero. Unknown flags refuse the call before anything is stored. The options hold for one file,
// as the file loop resets them for the next.
VEDA1_EXPORT int veda1_set_launch_options(const void* job, const Veda1LaunchOptions* options) {
    if (options == nullptr || (options->flags & ~VEDA1_LAUNCH_KNOWN_FLAGS) != 0) return 0;
    veda1::Job* call = veda1::find_live_call(job);
    if (call == nullptr || !call->file_current || call->dry_run() || call->view_process_id != 0 ||
        call->view_launch_result != 0)
        return 0;
    call->launch_output_fd = options->output_fd < 0 ? -1 : options->output_fd;
    call->launch_flags = options->flags;
    return 1;
}

VEDA1_EXPORT int32_t veda1_split_arguments(const char* arguments,
                                           void (*each)(const char*, size_t, void*),
                                           void* context) {
    if (arguments == nullptr) return -1;
    try {
        // The split is complete before the first callback, so a failure here never hands out part
        // of the arguments. The pointers given to each() die with this vector.
        const std::vector<std::string> split = platform::split_arguments(arguments);
        if (each != nullptr)
            for (const std::string& argument : split)
                each(argument.c_str(), argument.size(), context);
        return static_cast<int32_t>(split.size());
    } catch (...) {
        return -1;  // no memory for the pieces
    }
}

// The argument is ignored. unload_library calls this too, so library_exit runs again at unload
// when the host has already called WEP.
VEDA1_EXPORT int16_t WEP(int16_t) { return static_cast<int16_t>(veda1::library_exit()); }

VEDA1_EXPORT const EngineContext* veda1_trace(void) { return &veda1::current_context(); }

namespace {

// Runs while the library is being loaded, before a host can call an export; the context is set up
// ahead of library_init.
__attribute__((constructor)) void load_library() {
    veda1::init_engine_context();
    veda1::library_init();
}

__attribute__((destructor)) void unload_library() { WEP(0); }

}  // namespace
