// Small text routines of the search: character lookup in code page 932 text, path pieces
// and joined copies.
#include <algorithm>
#include <cstring>

#include "engine/search/search.h"
#include "engine/trace/trace.h"

namespace veda1 {

namespace {

constexpr const char* kSplitPathId = "A0004:0031";
constexpr const char* kJoinStringsId = "A0004:0032";

// Calls visit(place, unit_length) for every unit of text; stops when visit gives true.
template <typename Visit>
const char* walk_units(const char* text, uint16_t character, int double_byte, Visit visit) {
    if (text == nullptr) return nullptr;
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    // The width of the character sought decides how many bytes are compared, whatever the text
    // holds: 0x8140 is looked for as byte 0x81 followed by 0x40.
    const bool wide = character > 0xFF;
    while (*p != 0) {
        // char_length gives 1 for a lead byte right before the terminator, so the step p += unit
        // can't jump over the end.
        const std::size_t unit =
            double_byte == 1 ? char_length(reinterpret_cast<const char*>(p)) : 1;
        bool hit;
        if (wide) {
            // When double_byte is not 1, each pair of adjacent bytes is tried, wherever characters
            // begin. The p[1] test keeps the terminator from serving as a trail byte.
            hit = (unit == 2 || double_byte != 1) && p[1] != 0 && ((p[0] << 8) | p[1]) == character;
        } else {
            hit = unit == 1 && *p == character;
        }
        if (hit && visit(reinterpret_cast<const char*>(p))) return reinterpret_cast<const char*>(p);
        p += unit;
    }
    return nullptr;
}

}  // namespace

const char* find_char(const char* text, uint16_t character, int double_byte) {
    return walk_units(text, character, double_byte, [](const char*) { return true; });
}

// Walks forward through the whole text and keeps the latest hit, since a backward scan could not
// tell a trail byte from a single-byte character.
const char* find_last_char(const char* text, uint16_t character, int double_byte) {
    const char* last = nullptr;
    walk_units(text, character, double_byte, [&last](const char* place) {
        last = place;
        return false;
    });
    return last;
}

// This is a byte, not a character: a text that ends in a double-byte character gives its trail
// byte.
char last_byte(const char* text) {
    if (text == nullptr || text[0] == 0) return 0;
    return text[std::strlen(text) - 1];
}

unsigned char fold_upper(unsigned char c) {
    return (c >= 0x61 && c <= 0x7A) ? static_cast<unsigned char>(c - 0x20) : c;
}

// Each piece keeps its delimiters, so drive, directory, name and extension joined in that order
// give the path again: "C:\A\B.TXT" becomes "C:", "\A\", "B" and ".TXT". A piece that is absent
// comes back as an allocated empty string, and a null out pointer skips its piece.
int split_path(const char* path, int double_byte, char** drive, char** directory, char** name,
               char** extension) {
    trace_entry(kSplitPathId);
    const char* text = path ? path : "";
    const char* end = text + std::strlen(text);
    const char* colon = find_char(text, ':', double_byte);
    const char* directory_start = colon ? colon + 1 : text;
    // '\' is the system's separator, '/' the host's; the later one ends the directory.
    const char* backslash = find_last_char(directory_start, '\\', double_byte);
    const char* slash = find_last_char(directory_start, '/', double_byte);
    // Both pointers lie in the same text, so the greater one is the later separator.
    const char* separator = !backslash ? slash : !slash ? backslash : std::max(backslash, slash);
    const char* file_start = separator ? separator + 1 : directory_start;
    // Searching only behind the separator keeps a dot in a directory name out of the extension:
    // "A.B\C" has none, and "A.B.C" has ".C".
    const char* dot = find_last_char(file_start, '.', double_byte);
    const char* extension_start = dot ? dot : end;

    struct Piece {
        char** out;
        const char* begin;
        const char* end;
        int32_t subcode;
    };
    // Allocation order: drive, extension, name, directory.
    const Piece pieces[] = {{drive, text, directory_start, 1},
                            {extension, extension_start, end, 2},
                            {name, file_start, extension_start, 3},
                            {directory, directory_start, file_start, 4}};
    // All results are cleared before the first allocation, so the failure path below can tell a
    // piece made here from whatever the caller's pointer held.
    for (const Piece& piece : pieces)
        if (piece.out) *piece.out = nullptr;
    for (const Piece& piece : pieces) {
        if (piece.out == nullptr) continue;
        const auto length = static_cast<std::size_t>(piece.end - piece.begin);
        auto* copy = static_cast<char*>(platform::allocate(length + 1));
        if (copy == nullptr) {
            // A failure leaves the caller nothing to release: the pieces already made are freed
            // and their pointers set back to null.
            for (const Piece& made : pieces) {
                if (made.out == nullptr || *made.out == nullptr) continue;
                platform::release(*made.out);
                *made.out = nullptr;
            }
            trace_failure(kSplitPathId, piece.subcode);
            return -2;
        }
        std::memcpy(copy, piece.begin, length);
        copy[length] = 0;
        *piece.out = copy;
    }
    return 0;
}

int join_strings(const char* first, const char* second, char** result) {
    trace_entry(kJoinStringsId);
    if (result == nullptr) return 0;
    const std::size_t first_length = first ? std::strlen(first) : 0;
    const std::size_t second_length = second ? std::strlen(second) : 0;
    auto* joined = static_cast<char*>(platform::allocate(first_length + second_length + 1));
    *result = joined;
    // The result is already null here, so a caller may hand it to an owner before looking at the
    // return code, as prepare_pattern does.
    if (joined == nullptr) {
        trace_failure(kJoinStringsId, 1);
        return -2;
    }
    // The length tests also keep a null pointer away from memcpy, which does not allow one even
    // for zero bytes.
    if (first_length) std::memcpy(joined, first, first_length);
    if (second_length) std::memcpy(joined + first_length, second, second_length);
    joined[first_length + second_length] = 0;
    return 0;
}

}  // namespace veda1
