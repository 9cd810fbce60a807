// List texts: entries divided by a separator text, found by plain byte comparison. The
// separators in use (";" and "*") never occur as the trail byte of a double-byte character.
#include <cstring>

#include "engine/job/job.h"
#include "engine/trace/trace.h"

namespace veda1 {

namespace {
// Cleans up a separated text in place and then finds its entries by number, counting from 1. The
// lookups build on one another: fetch_entry copies what locate_entry finds, and locate_entry gets
// the start from nth_separator_offset and the end from find_separator. No position is kept between
// calls, so a lookup scans from the start of the text again. Run normalize_list before counting or
// fetching, because an empty stretch between two separators counts as an entry.
constexpr const char* kFindSeparatorId = "A0003:0114";
constexpr const char* kRemoveSpanId = "A0003:0112";
constexpr const char* kDropTrailingId = "A0003:0113";
constexpr const char* kCollapseId = "A0003:0116";
constexpr const char* kNormalizeId = "A0003:0117";
constexpr const char* kCountEntriesId = "A0003:0118";
constexpr const char* kNthSeparatorId = "A0003:0115";
constexpr const char* kLocateEntryId = "A0003:0119";
constexpr const char* kFetchEntryId = "A0003:0120";

// Signed, so that it adds up with offsets for which -1 means not found.
int32_t separator_length(const char* separator) {
    return static_cast<int32_t>(std::strlen(separator));
}
}  // namespace

int32_t find_separator(const char* text, const char* separator) {
    trace_entry(kFindSeparatorId);
    // An empty separator would match at offset 0 forever and keep collapse_separators from ending,
    // so callers must pass a non-empty one.
    const char* found = std::strstr(text, separator);
    return found == nullptr ? -1 : static_cast<int32_t>(found - text);
}

void remove_span(char* source, char* destination) {
    trace_entry(kRemoveSpanId);
    // The two ranges usually overlap, which memmove allows and memcpy does not.
    std::memmove(destination, source, std::strlen(source) + 1);
}

void drop_trailing_separator(char* text, const char* separator) {
    trace_entry(kDropTrailingId);
    const std::size_t length = std::strlen(text);
    const std::size_t sep_length = std::strlen(separator);
    // The length test comes first so that the comparison cannot start before the text.
    if (length >= sep_length && std::memcmp(text + length - sep_length, separator, sep_length) == 0)
        text[length - sep_length] = 0;
}

void collapse_separators(char* text, const char* separator) {
    trace_entry(kCollapseId);
    const int32_t sep_length = separator_length(separator);
    char* pos = text;
    for (;;) {
        const int32_t off = find_separator(pos, separator);
        if (off < 0) return;
        // A match right at pos is a leading separator or follows one already kept. It is cut out
        // and pos stays, so the rest of a run is seen too: with ";", ";;a;;b" becomes "a;b".
        if (off == 0)
            remove_span(pos + sep_length, pos);
        else
            pos += off + sep_length;
    }
}

void normalize_list(char* text, const char* separator) {
    trace_entry(kNormalizeId);
    collapse_separators(text, separator);
    drop_trailing_separator(text, separator);
}

int16_t count_entries(const char* text, const char* separator) {
    trace_entry(kCountEntriesId);
    const int32_t sep_length = separator_length(separator);
    int32_t count = 0;
    std::size_t consumed = 0;
    for (;;) {
        const int32_t off = find_separator(text + consumed, separator);
        if (off < 0) break;
        ++count;
        consumed += static_cast<std::size_t>(off + sep_length);
        if (count > INT16_MAX) return -1;
    }
    // Text behind the last separator is one more entry: "a;b" and "a;b;" both give 2, the empty
    // text 0.
    if (consumed != std::strlen(text)) ++count;
    // A count that a 16-bit entry number cannot reach is refused rather than wrapped.
    return count > INT16_MAX ? int16_t{-1} : static_cast<int16_t>(count);
}

int32_t nth_separator_offset(const char* text, const char* separator, int16_t n) {
    trace_entry(kNthSeparatorId);
    if (text == nullptr || separator == nullptr || n < 1) {
        trace_failure(kNthSeparatorId, 1);
        return -1;
    }
    const int32_t sep_length = separator_length(separator);
    int32_t pos = 0;
    for (int16_t i = 0; i < n; ++i) {
        const int32_t off = find_separator(text + pos, separator);
        if (off < 0) return -3;
        pos += off + sep_length;
    }
    // pos already lies behind the n-th separator, so its length is taken off again: in "a;b;c"
    // with n = 2, pos is 4 and the result 3.
    return pos - sep_length;
}

int locate_entry(const char* text, const char* separator, int16_t n, int32_t* start,
                 int32_t* length) {
    trace_entry(kLocateEntryId);
    if (text == nullptr || separator == nullptr || n < 1 || start == nullptr || length == nullptr) {
        trace_failure(kLocateEntryId, 1);
        return -1;
    }
    int32_t begin = 0;
    if (n > 1) {
        const int32_t off = nth_separator_offset(text, separator, static_cast<int16_t>(n - 1));
        // Too few separators means the list has ended, which is an ordinary answer and not traced
        // as a failure.
        if (off == -3) return 0;
        if (off < 0) {
            trace_failure(kLocateEntryId, 2);
            return -1;
        }
        begin = off + separator_length(separator);
    }
    int32_t size = find_separator(text + begin, separator);
    // The last entry has no separator behind it and takes the rest of the text.
    if (size < 0) size = static_cast<int32_t>(std::strlen(text + begin));
    *start = begin;
    *length = size;
    return 1;
}

char* fetch_entry(const char* text, const char* separator, int16_t n, int32_t* length) {
    trace_entry(kFetchEntryId);
    if (text == nullptr || separator == nullptr || n < 1) {
        trace_failure(kFetchEntryId, 1);
        return nullptr;
    }
    int32_t start = 0;
    int32_t size = 0;
    // An entry number past the end and a real failure both give nullptr here; only locate_entry
    // tells them apart.
    if (locate_entry(text, separator, n, &start, &size) != 1) {
        trace_failure(kFetchEntryId, 2);
        return nullptr;
    }
    auto* copy = static_cast<char*>(platform::allocate(static_cast<std::size_t>(size) + 1));
    if (copy == nullptr) {
        trace_failure(kFetchEntryId, 3);
        return nullptr;
    }
    std::memcpy(copy, text + start, static_cast<std::size_t>(size));
    copy[size] = 0;
    if (length != nullptr) *length = size;
    return copy;
}

}  // namespace veda1
