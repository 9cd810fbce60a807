// The C exports of the library and its load and unload steps. No exception leaves here.
#include "engine/job/job.h"
#include "engine/job/trace.h"

#define VEDA1_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
constexpr uint16_t kInterfaceVersion = 1;
constexpr uint8_t kFailed = 255;
}  // namespace

VEDA1_EXPORT uint8_t TAV(JobParams* params) {
    if (params == nullptr) return kFailed;
    // Nothing else of the block is read when the version does not match.
    if (params->version != kInterfaceVersion) return kFailed;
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

VEDA1_EXPORT int16_t WEP(int16_t) { return static_cast<int16_t>(veda1::library_exit()); }

VEDA1_EXPORT const EngineContext* veda1_trace(void) { return &veda1::current_context(); }

namespace {

__attribute__((constructor)) void load_library() {
    veda1::init_engine_context();
    veda1::library_init();
}

__attribute__((destructor)) void unload_library() { WEP(0); }

}  // namespace
