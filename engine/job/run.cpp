// The engine call: checks the job block, normalises and counts the target group, walks it,
// and puts every error before the host's error callback.
#include <optional>

#include "engine/job/job.h"
#include "engine/trace/trace.h"

namespace veda1 {

namespace {
// Carries one call from the caller's parameter block to its 8-bit result. run_job checks the
// block, tidies the target group, copies the settings into a Job on its own stack and passes that
// to walk_target_group. Problems found on the way go through report_error and ask_host, and the
// sign of the host's answer decides whether the call goes on and which outcome the shared
// ReportContext holds.
constexpr const char* kRunJobId = "KS0001:0022";
constexpr const char* kAnswerSignId = "A0003:0002";

constexpr uint16_t kMessageMissingText = 119;
constexpr uint16_t kMessageBadSeparator = 304;
constexpr uint16_t kMessageBadGroup = 705;
constexpr uint16_t kMessageNoEntries = 710;

bool has_text(const char* text) { return text != nullptr && text[0] != 0; }

// Negative outcomes wrap: -1 is returned as 255 and -2 as 254.
uint8_t low_byte(int32_t value) { return static_cast<uint8_t>(value & 0xFF); }
}  // namespace

int8_t answer_sign(int32_t value) {
    trace_entry(kAnswerSignId);
    return value > 0 ? 1 : value < 0 ? -1 : 0;
}

int8_t ask_host(HostCallback callback, uint16_t version, void* job, void* arg3, void* arg4,
                void* arg5, uint32_t user_value) {
    if (callback == nullptr) return -1;
    // Taking the sign before narrowing matters: a plain cast of 256 to 8 bits would turn a
    // positive answer into 0.
    return answer_sign(callback(version, job, arg3, arg4, arg5, 0, user_value));
}

int report_error(ReportContext& context, const char* identifier, int32_t subcode, uint16_t message,
                 int32_t on_continue, int32_t on_stop, int32_t on_abort) {
    // Stored before the call because the callback receives the addresses of both fields.
    context.subcode = subcode;
    context.message = message;
    trace_failure(identifier, subcode);
    switch (ask_host(context.error_callback, context.version, context.params, &context.subcode,
                     &context.message, nullptr, 0)) {
        case 1:
            context.outcome = on_continue;
            return 0;
        case 0:
            context.outcome = on_stop;
            return -1;
        // A missing error callback also lands here, since ask_host answers -1 for it.
        default:
            context.outcome = on_abort;
            return -2;
    }
}

uint8_t run_job(JobParams& params) {
    trace_entry(kRunJobId);
    ReportContext context{params.version, &params, -1, params.error_callback, 0, 0};
    auto report = [&context](int32_t subcode, uint16_t message) {
        // A stop thus ends the call with 0 and an abort with 255.
        return report_error(context, kRunJobId, subcode, message, 0, 0, -1);
    };

    // A text the block lacks is never read, whatever the host answers.
    if (!has_text(params.program) || !has_text(params.target_group)) {
        if (report(1, kMessageMissingText) < 0) return low_byte(context.outcome);
        return low_byte(-1);
    }
    // The command slots may be empty but not null, while the separator needs text, or
    // collapse_separators would never finish.
    if (!has_text(params.separator) || params.cmd_slot_1 == nullptr ||
        params.cmd_slot_2 == nullptr || params.cmd_slot_3 == nullptr ||
        params.cmd_slot_4 == nullptr || params.cmd_slot_5 == nullptr ||
        params.cmd_slot_6 == nullptr) {
        if (report(2, kMessageBadSeparator) < 0) return low_byte(context.outcome);
        return low_byte(-1);
    }

    // This edits the caller's own text and must precede the count, so that doubled or outer
    // separators add no empty entries.
    normalize_list(params.target_group, params.separator);
    const int16_t n = count_entries(params.target_group, params.separator);
    // Written back before any report, so the error callback can read it through the block.
    params.entry_count = n;
    if (n < 0 && report(3, kMessageBadGroup) < 0) return low_byte(context.outcome);
    if (n == 0 && report(4, kMessageBadGroup) < 0) return low_byte(context.outcome);

    // Value initialisation starts the pointers not copied below as null.
    Job job{};
    job.program = params.program;
    job.cmd_slot_1 = params.cmd_slot_1;
    job.cmd_slot_2 = params.cmd_slot_2;
    job.cmd_slot_3 = params.cmd_slot_3;
    job.cmd_slot_4 = params.cmd_slot_4;
    job.cmd_slot_5 = params.cmd_slot_5;
    job.cmd_slot_6 = params.cmd_slot_6;
    job.buffer_size = params.buffer_size;
    job.attr_mask = params.attr_mask;
    job.mat_filter = params.mat_filter;
    job.target_group = params.target_group;
    job.separator = params.separator;
    job.no_error_check = params.no_error_check;
    job.use_mat = params.use_mat;
    job.strict = params.strict;
    job.version = params.version;
    job.launch_callback = params.launch_callback;
    job.entry_callback = params.entry_callback;
    job.spare_callback = params.spare_callback;
    job.user_value = params.user_value;
    // The extension bits exist only from version 2 on; for version 1 they are reserved bytes.
    job.ext_flags = params.version == VEDA1_VERSION_EXTENDED ? params.ext_flags : 0;
    // Declared after job, so it is destroyed first on every return; for version 1 it stays empty.
    std::optional<LiveCall> live;
    if (params.version == VEDA1_VERSION_EXTENDED) live.emplace(job);

    const int8_t w = walk_target_group(job);
    if (w < 0 && report(5, kMessageBadGroup) < 0) return low_byte(context.outcome);
    if (w == 2 && report(6, kMessageNoEntries) < 0) return low_byte(context.outcome);
    // After a continue answer the walk's own result replaces the 0 that the report stored, so 2 is
    // still returned for no entries.
    context.outcome = w;
    return low_byte(context.outcome);
}

}  // namespace veda1
