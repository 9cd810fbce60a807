// The host's view of a version-2 call in progress: which Jobs are live on this thread, and
// what the current file of one of them is.
#include "engine/job/job.h"

namespace veda1 {

namespace {
// Innermost version-2 call of this thread; nested calls link to the older one.
thread_local Job* g_innermost = nullptr;
}  // namespace

LiveCall::LiveCall(Job& job) : job_(job) {
    job_.outer_call = g_innermost;
    g_innermost = &job_;
}

LiveCall::~LiveCall() { g_innermost = job_.outer_call; }

Job* find_live_call(const void* job) {
    // Only addresses of live calls are read, so a stale or foreign pointer is merely refused.
    for (Job* call = g_innermost; call != nullptr; call = call->outer_call)
        if (call == job) return call;
    return nullptr;
}

}  // namespace veda1
