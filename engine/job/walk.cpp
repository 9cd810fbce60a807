// The walk over the entries of a target group, with the entry callback before and after each.
#include "engine/job/job.h"
#include "engine/trace/trace.h"

namespace veda1 {

namespace {
constexpr const char* kWalkId = "A0004:0030";
constexpr uint16_t kBefore = VEDA1_PHASE_BEFORE, kAfter = VEDA1_PHASE_AFTER;

// Releases the entry copy on every way out of one step of the walk.
struct EntryCopy {
    Job& job;
    ~EntryCopy() {
        platform::release(job.current_entry);
        job.current_entry = nullptr;
    }
};
}  // namespace

int8_t walk_target_group(Job& job) {
    trace_entry(kWalkId);
    normalize_list(job.target_group, job.separator);
    job.entry_count = count_entries(job.target_group, job.separator);
    if (job.entry_count < 0) {
        trace_failure(kWalkId, 1);
        return -1;
    }
    if (job.entry_count == 0) return 2;

    // The host may change the entry number and the file-loop result through the addresses it
    // receives; the walk goes on with what they hold afterwards.
    uint16_t phase = 0;
    for (int16_t i = 1; i <= job.entry_count; ++i) {
        job.current_entry = fetch_entry(job.target_group, job.separator, i, nullptr);
        if (job.current_entry == nullptr) {
            trace_failure(kWalkId, 2);
            return -2;
        }
        int8_t r = 0;
        {
            EntryCopy entry{job};
            job.view_file_number = 0;  // the files that this entry has found so far
            job.entry_number = i;
            phase = kBefore;
            int8_t answer = ask_host(job.entry_callback, job.version, &job, &phase, &i, nullptr,
                                     job.user_value);
            if (answer < 0) {
                trace_failure(kWalkId, 3);
                return -1;
            }
            if (answer == 0) return 0;

            r = run_entry_files(job);

            phase = kAfter;
            answer =
                ask_host(job.entry_callback, job.version, &job, &phase, &i, &r, job.user_value);
            if (answer < 0) {
                trace_failure(kWalkId, 4);
                return -1;
            }
            if (answer == 0) return 0;
        }
        if (r < 0) {
            trace_failure(kWalkId, 5);
            return -1;
        }
        if (r == 0) return 0;
        if (i == INT16_MAX) break;  // the last entry a 16-bit number can name
    }
    return 1;
}

}  // namespace veda1
