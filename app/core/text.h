// Length-prefixed texts of TAV and their conversions to and from zero-terminated strings.
// The routines copy bytes; none of them splits or joins double-byte characters on its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tav {

// One length byte and at most 255 bytes of code page 932. chars has one spare byte, so a
// terminating zero always fits behind the text.
struct PText {
    static constexpr std::size_t kMaxLength = 255;
    uint8_t length = 0;
    char chars[kMaxLength + 1] = {};

    PText() = default;
    // The first 255 bytes of text.
    explicit PText(std::string_view text);
    std::string_view view() const { return {chars, length}; }
    operator std::string_view() const { return view(); }
    std::string str() const { return std::string(view()); }
};

bool operator==(const PText& a, const PText& b);

// Entry and failure hooks of the routines below. They carry the identifiers of the engine's
// trace convention but record nothing in TAV.
inline void trace_entry_1(const char* /*identifier*/) {}
inline void trace_entry_2(const char* /*identifier*/) {}
inline void trace_failure(const char* /*identifier*/, int32_t /*code*/, int32_t /*subcode*/) {}
inline void trace_entry(const char* identifier) {
    trace_entry_1(identifier);
    trace_entry_2(identifier);
}

// With flag 1 a zero byte is put behind the text; always the address of its first
// character. max_length is the largest length the caller's text may have; the zero fits in
// every PText, so it only documents the caller's limit.
char* terminate_text(PText& text, std::size_t max_length, int flag);
// The bytes of a zero-terminated string; bytes after the 255th are dropped.
PText text_from_cstring(const char* cstring);
// The text's bytes and a zero byte into destination, cut so that they fit capacity bytes.
// Gives the number of bytes copied before the zero.
std::size_t cstring_from_text(const PText& text, char* destination, std::size_t capacity);
template <std::size_t N>
std::size_t cstring_from_text(const PText& text, char (&destination)[N]) {
    return cstring_from_text(text, destination, N);
}
// Bytes of the code page 932 character at position i of text: 2 for a lead byte with a byte
// after it, else 1. Walking a text by it never takes a trail byte for a character.
std::size_t char_length(std::string_view text, std::size_t i);
// The text with every occurrence of substring removed: the leftmost occurrence is deleted
// and the search starts again from the beginning until none is left.
PText remove_all(const PText& text, std::string_view substring);

}  // namespace tav
