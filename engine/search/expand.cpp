// Wildcard expansion of one target entry: the directory search finds the candidates by the
// DOS rules, and in strict mode each must also pass the strict match of the file-name part.
#include <cstring>
#include <memory>
#include <string>

#include "engine/search/search.h"
#include "engine/trace/trace.h"

namespace veda1 {

namespace {

constexpr const char* kNextMatchingFileId = "A0004:0027";

struct Release {
    void operator()(char* block) const { platform::release(block); }
};
using Buffer = std::unique_ptr<char, Release>;

int fail(SearchState& state, int32_t subcode, int result) {
    trace_failure(kNextMatchingFileId, subcode);
    search_reset(state);
    return result;
}

}  // namespace

int next_matching_file(SearchState& state) {
    trace_entry(kNextMatchingFileId);
    Buffer work(static_cast<char*>(platform::allocate(platform::kMaxPath + 1)));
    if (!work) return fail(state, 1, -2);

    // The absolute form is only a test that the entry names a place at all; the search
    // itself uses the pattern as written.
    std::string absolute;
    if (state.pattern_refused != 0 ||
        !platform::absolute_path(state.pattern, absolute, platform::kMaxPath))
        return fail(state, 2, -1);
    std::memcpy(work.get(), absolute.c_str(), absolute.size() + 1);

    char* name_piece = nullptr;
    char* extension_piece = nullptr;
    if (split_path(state.pattern, 1, nullptr, nullptr, &name_piece, &extension_piece) != 0)
        return fail(state, 3, -1);
    Buffer name(name_piece), extension(extension_piece);

    char* joined = nullptr;
    const int join_result = join_strings(name.get(), extension.get(), &joined);
    Buffer file_pattern(joined);
    name.reset();
    extension.reset();
    if (join_result != 0) return fail(state, 4, -1);

    // Every candidate is compared against the same, untouched pattern.
    char* copy = nullptr;
    const int copy_result = join_strings(file_pattern.get(), nullptr, &copy);
    Buffer pristine(copy);
    if (copy_result != 0) return fail(state, 5, -1);
    const std::size_t pattern_bytes = std::strlen(pristine.get()) + 1;

    for (;;) {
        const int found = state.use_mat == 1 ? search_next_mat(state) : search_next_dos(state);
        if (found != 0) return found;
        if (state.strict != 1) return 0;
        const int match = strict_match(state.current.name, file_pattern.get(), 0, 0, 1);
        if (match < 0) return fail(state, 7, -1);
        std::memcpy(file_pattern.get(), pristine.get(), pattern_bytes);
        if (match > 0) return 0;
    }
}

}  // namespace veda1
