/*
 * Builds length-prefixed texts from raw bytes and copies them back out as zero-terminated strings,
 * dropping what does not fit. The limits count bytes, so a cut can fall inside a double-byte
 * character; a caller that must not split one walks the text with char_length first.
 */
#include "app/core/text.h"

#include "platform/platform.h"

#include <algorithm>
#include <cstring>

namespace tav {

PText::PText(std::string_view text) {
    length = static_cast<uint8_t>(std::min(text.size(), kMaxLength));
    std::copy_n(text.data(), length, chars);
}

bool operator==(const PText& a, const PText& b) { return a.view() == b.view(); }

char* terminate_text(PText& text, std::size_t /*max_length*/, int flag) {
    trace_entry("SP0001:0015");
    if (flag == 1) text.chars[text.length] = 0;
    return text.chars;
}

PText text_from_cstring(const char* cstring) {
    trace_entry("SP0001:0017");
    PText text;
    if (cstring == nullptr) return text;
    // The limit is tested before the byte is read, so nothing behind the 255th byte is touched.
    std::size_t length = 0;
    while (length < PText::kMaxLength && cstring[length] != 0) ++length;
    text.length = static_cast<uint8_t>(length);
    std::copy_n(cstring, length, text.chars);
    return text;
}

std::size_t cstring_from_text(const PText& text, char* destination, std::size_t capacity) {
    trace_entry("SP0001:0020");
    if (destination == nullptr || capacity == 0) return 0;
    // One byte is kept for the zero: "abcde" into a capacity of 4 copies "abc" and gives 3.
    std::size_t length = std::min<std::size_t>(text.length, capacity - 1);
    std::memcpy(destination, text.chars, length);
    destination[length] = 0;
    return length;
}

PText remove_all(const PText& text, std::string_view substring) {
    trace_entry("SP0001:0018");
    std::string bytes = text.str();
    // An empty substring occurs nowhere; searching for it would never end.
    if (!substring.empty()) {
        // Each search starts at the beginning because a deletion can join a new occurrence: taking
        // "ab" out of "aabb" leaves "ab", which goes too.
        for (std::size_t at = bytes.find(substring); at != std::string::npos;
             at = bytes.find(substring)) {
            bytes.erase(at, substring.size());
        }
    }
    return PText(bytes);
}

std::size_t char_length(std::string_view text, std::size_t i) {
    // A lead byte in last place counts as 1, so a walk ends exactly at the end of the text.
    return i + 1 < text.size() && platform::is_lead_byte(static_cast<unsigned char>(text[i])) ? 2
                                                                                              : 1;
}

}  // namespace tav
