// Strict wildcard matching: '*' is any run of bytes (also none), '?' exactly one byte, '.' an
// ordinary byte. The pattern is read as its segments, the non-empty pieces between run
// wildcards, which are looked for in the name from left to right.
#include <cstring>

#include "engine/search/search.h"
#include "engine/trace/trace.h"

namespace veda1 {

namespace {

constexpr const char* kStrictMatchId = "A0003:0300";
constexpr const char* kOrderedSearchId = "A0003:0298";
constexpr const char* kSearchSegmentsId = "A0003:0296";
constexpr const char* kTakeSegmentId = "A0003:0294";
constexpr const char* kSegmentSearchId = "A0003:0292";
constexpr const char* kTailCompareId = "A0004:0002";

// Folding is switched on by ignore_case equal to 1 alone; 0 and every other value compare bytes
// exactly.
struct MatchRules {
    char single;
    char run;
    int ignore_case;
};

bool bytes_match(char name_byte, char pattern_byte, const MatchRules& rules) {
    // A zero name byte is excluded so that the single wildcard cannot match the terminator: it
    // must consume a real byte of the name.
    if (pattern_byte == rules.single && name_byte != 0) return true;
    if (rules.ignore_case == 1)
        return fold_upper(static_cast<unsigned char>(name_byte)) ==
               fold_upper(static_cast<unsigned char>(pattern_byte));
    return name_byte == pattern_byte;
}

// Visits the non-empty pieces of text between run wildcards; stops when visit gives true.
template <typename Visit>
void for_each_segment(const char* text, char run, Visit visit) {
    // Walks text without copying: visit receives a pointer into text and a length, with no
    // terminator after the piece. For "*ab**c" with run '*' it is called with "ab", 2 and then
    // "c", 1.
    const char* p = text;
    while (*p != 0) {
        if (*p == run) {
            ++p;
            continue;
        }
        const char* begin = p;
        while (*p != 0 && *p != run) ++p;
        if (visit(begin, static_cast<std::size_t>(p - begin))) return;
    }
}

int count_segments(const char* pattern, char run) {
    // -1 reports unusable arguments and stays distinct from 0, which means the pattern is empty or
    // holds run wildcards only.
    if (pattern == nullptr || run == 0) return -1;
    int count = 0;
    for_each_segment(pattern, run, [&count](const char*, std::size_t) {
        ++count;
        return false;
    });
    return count;
}

// A newly allocated copy of segment n (from 1), or nullptr.
char* take_segment(const char* pattern, char run, int n) {
    trace_entry(kTakeSegmentId);
    if (pattern == nullptr || run == 0 || n < 1) {
        trace_failure(kTakeSegmentId, 1);
        return nullptr;
    }
    const char* found = nullptr;
    std::size_t length = 0;
    int index = 0;
    for_each_segment(pattern, run, [&](const char* begin, std::size_t size) {
        // The count rises on every visit, so segment n is the one on which index reaches n;
        // returning true then ends the walk early.
        if (++index != n) return false;
        found = begin;
        length = size;
        return true;
    });
    if (found == nullptr) {
        trace_failure(kTakeSegmentId, 2);
        return nullptr;
    }
    // The copy adds the terminator that find_segment and tail_compare need for strlen. It belongs
    // to the caller, who gives it back with platform::release.
    auto* copy = static_cast<char*>(platform::allocate(length + 1));
    if (copy == nullptr) {
        trace_failure(kTakeSegmentId, 3);
        return nullptr;
    }
    std::memcpy(copy, found, length);
    copy[length] = 0;
    return copy;
}

// Leftmost place at or after from where segment matches the name; -1 when there is none.
long find_segment(const char* name, std::size_t name_length, std::size_t from, const char* segment,
                  const MatchRules& rules) {
    trace_entry(kSegmentSearchId);
    const std::size_t length = std::strlen(segment);
    if (length == 0) {
        trace_failure(kSegmentSearchId, 1);
        return -1;
    }
    // Testing at <= name_length first keeps the unsigned subtraction from wrapping. In "abcab"
    // with segment "ab" and from 1, places 1 and 2 fail and 3 is returned, the last start that
    // still leaves two bytes.
    for (std::size_t at = from; at <= name_length && name_length - at >= length; ++at) {
        std::size_t i = 0;
        while (i < length && bytes_match(name[at + i], segment[i], rules)) ++i;
        if (i == length) return static_cast<long>(at);
    }
    return -1;
}

// 1 every segment found in order (first_at: where the first one lies), 0 not, -1 failure.
int search_segments(const char* name, const char* pattern, const MatchRules& rules,
                    std::size_t& first_at) {
    trace_entry(kSearchSegmentsId);
    const int count = count_segments(pattern, rules.run);
    if (count < 0) {
        trace_failure(kSearchSegmentsId, 1);
        return -1;
    }
    const std::size_t name_length = std::strlen(name);
    std::size_t from = 0;
    // Each segment takes the leftmost place open to it, which leaves the most room for those after
    // it, so no backtracking is needed. first_at is written only once segment 1 has been found.
    for (int n = 1; n <= count; ++n) {
        char* segment = take_segment(pattern, rules.run, n);
        if (segment == nullptr) {
            trace_failure(kSearchSegmentsId, 2);
            return -1;
        }
        const long at = find_segment(name, name_length, from, segment, rules);
        const std::size_t length = std::strlen(segment);
        // Released before the result is tested, so the not-found return does not leak the copy;
        // the length is taken beforehand for the same reason.
        platform::release(segment);
        if (at < 0) return 0;
        if (n == 1) first_at = static_cast<std::size_t>(at);
        // Continuing behind the match keeps segments from sharing bytes: "ab*ba" fails on "aba",
        // because after "ab" only one byte is left.
        from = static_cast<std::size_t>(at) + length;
    }
    return 1;
}

// Passes the result of search_segments through, adding its own trace record on failure, so one
// fault leaves records from the innermost routine outwards.
int ordered_segment_search(const char* name, const char* pattern, const MatchRules& rules,
                           std::size_t& first_at) {
    trace_entry(kOrderedSearchId);
    if (pattern == nullptr || pattern[0] == 0) {
        trace_failure(kOrderedSearchId, 1);
        return -1;
    }
    const int found = search_segments(name, pattern, rules, first_at);
    if (found < 0) {
        trace_failure(kOrderedSearchId, 2);
        return -1;
    }
    return found;
}

// 1 when segment matches the last bytes of name, 0 when not, -1 failure.
int tail_compare(const char* name, const char* segment, const MatchRules& rules) {
    trace_entry(kTailCompareId);
    const std::size_t name_length = std::strlen(name);
    const std::size_t length = std::strlen(segment);
    // A name shorter than the segment is a failure here, not a mismatch, which also keeps the tail
    // subtraction below from wrapping. strict_match calls this only after the search has found the
    // segment in the name.
    int32_t subcode = 0;
    if (name_length == 0)
        subcode = 1;
    else if (length == 0)
        subcode = 2;
    else if (name_length < length)
        subcode = 3;
    if (subcode != 0) {
        trace_failure(kTailCompareId, subcode);
        return -1;
    }
    const char* tail = name + (name_length - length);
    for (std::size_t i = 0; i < length; ++i)
        if (!bytes_match(tail[i], segment[i], rules)) return 0;
    return 1;
}

}  // namespace

// Gives 1 for a match, 0 for none and -1 for failure. The ordered search runs first, then the ends
// not covered by a run wildcard are checked.
int strict_match(const char* name, const char* pattern, char single_wildcard, char run_wildcard,
                 int ignore_case) {
    trace_entry(kStrictMatchId);
    const MatchRules rules{single_wildcard ? single_wildcard : '?',
                           run_wildcard ? run_wildcard : '*', ignore_case};
    if (pattern == nullptr || pattern[0] == 0) {
        trace_failure(kStrictMatchId, 1);
        return -1;
    }
    // A null name counts as empty: "*" matches it, "a*" does not.
    if (name == nullptr) name = "";
    const bool ends_with_run = last_byte(pattern) == rules.run;
    const bool begins_with_run = pattern[0] == rules.run;

    const int count = count_segments(pattern, rules.run);
    if (count < 0) {
        trace_failure(kStrictMatchId, 3);
        return -1;
    }
    // Has to come before the last segment is taken, since take_segment rejects n below 1.
    if (count == 0) return 1;  // run wildcards only

    std::size_t first_at = 0;
    const int found = ordered_segment_search(name, pattern, rules, first_at);
    if (found < 0) {
        trace_failure(kStrictMatchId, 2);
        return -1;
    }
    if (found == 0) return 0;
    // The search is leftmost, so a nonzero first_at proves the first segment does not match at the
    // start: "b*" fails on "ab".
    if (!begins_with_run && first_at != 0) return 0;
    if (ends_with_run) return 1;

    char* last = take_segment(pattern, rules.run, count);
    if (last == nullptr) {
        trace_failure(kStrictMatchId, 4);
        return -1;
    }
    // The search may have placed the last segment before the end, so the end is compared
    // separately: for "a*b" and "abcb" it finds 'b' at 1, yet the final 'b' matches.
    const int tail = tail_compare(name, last, rules);
    platform::release(last);
    if (tail < 0) {
        trace_failure(kStrictMatchId, 5);
        return -1;
    }
    return tail;
}

}  // namespace veda1
