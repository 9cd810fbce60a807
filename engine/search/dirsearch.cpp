// The search state of one target entry and its walk over a directory, by a DOS attribute
// mask or by the MAT filter.
#include <cstring>

#include "engine/search/search.h"

namespace veda1 {

namespace {

constexpr uint16_t kMaskEverything = 0x3F;

int search_next_with_mask(SearchState& state, uint16_t mask) {
    // An ended search starts over, so callers stop at the first 1 or 2.
    if (state.phase == kPhaseEnded) search_reset(state);
    int code;
    if (state.phase == kPhaseIdle) {
        state.phase = kPhaseSearching;
        code = platform::find_first(
            state.pattern, mask, state.find, state.with_unnameable != 0,
            state.kind_only != 0 ? platform::FindDetail::KindOnly : platform::FindDetail::Full);
    } else {
        code = platform::find_next(state.find);
    }
    if (code == 0) {
        state.current = file_info_from_find(state.find.entry);
        return 0;
    }
    state.phase = kPhaseEnded;
    platform::find_end(state.find);
    return code == platform::kErrNoMoreFiles ? 1 : 2;
}

}  // namespace

void search_init(SearchState& state) {
    state = SearchState{};
    state.phase = kPhaseIdle;
}

void search_reset(SearchState& state) {
    if (state.phase == kPhaseSearching) platform::find_end(state.find);
    state.phase = kPhaseIdle;
}

void search_destroy(SearchState& state) { search_reset(state); }

bool search_set_pattern(SearchState& state, const char* entry) {
    // An entry that does not fit is never cut: a shorter pattern would name other files.
    const std::size_t length = entry ? strnlen(entry, platform::kMaxPath + 1) : 0;
    if (entry == nullptr || length > platform::kMaxPath) {
        state.pattern_refused = 1;
        return false;
    }
    std::memcpy(state.pattern, entry, length);
    state.pattern[length] = 0;
    state.pattern_refused = 0;
    return true;
}

int search_next_dos(SearchState& state) { return search_next_with_mask(state, state.attr_mask); }

int search_next_all(SearchState& state) { return search_next_with_mask(state, kMaskEverything); }

int search_next_mat(SearchState& state) {
    for (;;) {
        const int result = search_next_all(state);
        if (result != 0) return result;
        if (mat_filter_accepts(state.filter, state.current.type, state.current.attr) != 0) return 0;
    }
}

}  // namespace veda1
