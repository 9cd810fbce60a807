// The error trace of the engine: every routine announces itself at its entry and records
// its identifier and a sub-code when it fails; the first five records are kept.
#pragma once

#include <cstdint>

#include "veda1.h"

namespace veda1 {

// Entry hooks: cost nothing beyond the call.
void trace_entry_1(const char* identifier);
void trace_entry_2(const char* identifier);
// Records a failure while the trace accepts records; never writes past an entry.
void trace_failure(const char* identifier, int32_t subcode);

// Calls both entry hooks with the identifier.
inline void trace_entry(const char* identifier) {
    trace_entry_1(identifier);
    trace_entry_2(identifier);
}

EngineContext& current_context();

// Library start-up and exit, called by the platform's loading and unloading.
void init_engine_context();
int library_init();
int library_exit();

}  // namespace veda1
