// The engine's error trace as a list of records, for comparing in tests.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "veda1.h"

namespace tav_test {

struct TraceRecord {
    std::string id;
    int code;
    bool operator==(const TraceRecord&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const TraceRecord& r) {
    return out << r.id << "/" << r.code;
}

// The records written so far, in their order (default: the library's current context).
inline std::vector<TraceRecord> trace_records(const EngineContext& context = *veda1_trace()) {
    std::vector<TraceRecord> records;
    for (int i = 0; i < context.trace_count; ++i)
        records.push_back({context.trace_ids[i], context.trace_codes[i]});
    return records;
}

}  // namespace tav_test
