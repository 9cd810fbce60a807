// Wildcard expansion of one target entry: the directory search finds the candidates by the
// DOS rules, and in strict mode each must also pass the strict match of the file-name part.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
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

// The file-name part of an entry, made once for all its candidates.
struct FilePattern {
    Buffer work;      // the entry's absolute form; only tested
    Buffer pattern;   // compared against the candidates
    Buffer pristine;  // the same, untouched
    std::size_t bytes = 0;
    std::string host_form;  // for candidates that the system cannot name
};

int prepare_pattern(SearchState& state, FilePattern& file) {
    file.work.reset(static_cast<char*>(platform::allocate(platform::kMaxPath + 1)));
    if (!file.work) return fail(state, 1, -2);

    // The absolute form is only a test that the entry names a place at all; the search
    // itself uses the pattern as written.
    std::string absolute;
    if (state.pattern_refused != 0 ||
        !platform::absolute_path(state.pattern, absolute, platform::kMaxPath))
        return fail(state, 2, -1);
    std::memcpy(file.work.get(), absolute.c_str(), absolute.size() + 1);

    char* name_piece = nullptr;
    char* extension_piece = nullptr;
    if (split_path(state.pattern, 1, nullptr, nullptr, &name_piece, &extension_piece) != 0)
        return fail(state, 3, -1);
    Buffer name(name_piece), extension(extension_piece);

    char* joined = nullptr;
    const int join_result = join_strings(name.get(), extension.get(), &joined);
    file.pattern.reset(joined);
    name.reset();
    extension.reset();
    if (join_result != 0) return fail(state, 4, -1);

    // Every candidate is compared against the same, untouched pattern.
    char* copy = nullptr;
    const int copy_result = join_strings(file.pattern.get(), nullptr, &copy);
    file.pristine.reset(copy);
    if (copy_result != 0) return fail(state, 5, -1);
    file.bytes = std::strlen(file.pristine.get()) + 1;
    if (state.with_unnameable != 0) file.host_form = platform::utf8(file.pristine.get());
    return 0;
}

// The next candidate that passes the strict match when it applies; next_matching_file's
// results.
int next_candidate(SearchState& state, FilePattern& file) {
    for (;;) {
        const int found = state.use_mat == 1 ? search_next_mat(state) : search_next_dos(state);
        if (found != 0) return found;
        if (state.strict != 1) return 0;
        // A name the system cannot name is compared in its host form.
        const bool host_form = state.current.unnameable != platform::Unnameable::No;
        const int match = strict_match(
            state.current.name, host_form ? file.host_form.c_str() : file.pattern.get(), 0, 0, 1);
        if (match < 0) return fail(state, 7, -1);
        if (!host_form) std::memcpy(file.pattern.get(), file.pristine.get(), file.bytes);
        if (match > 0) return 0;
    }
}

}  // namespace

int next_matching_file(SearchState& state) {
    trace_entry(kNextMatchingFileId);
    FilePattern file;
    const int prepared = prepare_pattern(state, file);
    if (prepared != 0) return prepared;
    return next_candidate(state, file);
}

int list_matching_files(SearchState& state, EntryListing& listing) {
    trace_entry(kNextMatchingFileId);
    FilePattern file;
    const int prepared = prepare_pattern(state, file);
    if (prepared != 0) return prepared;
    // The listing keeps names only: what the mask needs is told by the directory listing.
    state.kind_only = state.use_mat == 1 ? 0 : 1;
    try {
        for (;;) {
            const int found = next_candidate(state, file);
            if (found > 0) break;
            if (found < 0) return found;
            if (state.current.unnameable == platform::Unnameable::No)
                listing.files.add(state.current.name);
            else
                listing.unnameable.push_back({state.current.name, state.current.unnameable});
        }
        listing.files.start_name_order();
        std::sort(listing.unnameable.begin(), listing.unnameable.end(),
                  [](const UnnameableName& a, const UnnameableName& b) {
                      return a.host_name < b.host_name;
                  });
    } catch (const std::bad_alloc&) {
        return fail(state, 1, -2);
    }
    return 0;
}

}  // namespace veda1
