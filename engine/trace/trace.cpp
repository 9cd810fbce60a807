/*
 * Stores failure records in the current engine context until five are held, then switches
 * recording off. init_engine_context clears everything, including the enable flag, so library_init
 * must follow it for failures to be recorded.
 */
#include "engine/trace/trace.h"

#include <cstring>

namespace veda1 {

namespace {
// Room for five context records; the selector never leaves the first.
EngineContext g_contexts[5];
EngineContext* g_current = &g_contexts[0];
}  // namespace

void trace_entry_1(const char*) {}
void trace_entry_2(const char*) {}

void trace_failure(const char* identifier, int32_t subcode) {
    EngineContext& c = *g_current;
    if (c.trace_enabled != 1) return;
    const int i = c.trace_count;
    // Copies at most the entry size less one, leaving room for the terminator; longer identifiers
    // are cut.
    std::size_t n = 0;
    while (n < sizeof c.trace_ids[i] - 1 && identifier[n] != 0) ++n;
    std::memcpy(c.trace_ids[i], identifier, n);
    c.trace_ids[i][n] = 0;
    c.trace_codes[i] = subcode;
    c.trace_used[i] = 1;
    ++c.trace_count;
    // The fifth record raises the count to 5 and disables the trace, so i stays within 0 to 4.
    if (c.trace_count > 4) c.trace_enabled = 0;
}

EngineContext& current_context() { return *g_current; }

void init_engine_context() {
    std::memset(g_contexts, 0, sizeof g_contexts);
    g_current = &g_contexts[0];
}

int library_init() {
    g_current->trace_enabled = 1;
    return 1;
}

int library_exit() { return 1; }

}  // namespace veda1
