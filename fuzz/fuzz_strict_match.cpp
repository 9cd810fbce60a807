// strict_match against a direct model of its rule: segments between run wildcards found
// leftmost in order, anchored at the start unless the pattern begins with '*', and the last
// segment compared with the end of the name unless the pattern ends with '*'.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/search/search.h"

namespace {

unsigned char fold(unsigned char c) { return (c >= 'a' && c <= 'z') ? c - 32 : c; }

bool byte_matches(unsigned char name_byte, unsigned char pattern_byte) {
    return (pattern_byte == '?' && name_byte != 0) || fold(name_byte) == fold(pattern_byte);
}

long find_segment(const std::string& name, const std::string& segment, std::size_t from) {
    for (std::size_t at = from; at + segment.size() <= name.size(); ++at) {
        bool all = true;
        for (std::size_t k = 0; k < segment.size() && all; ++k)
            all = byte_matches(name[at + k], segment[k]);
        if (all) return static_cast<long>(at);
    }
    return -1;
}

int model(const std::string& name, const std::string& pattern) {
    if (pattern.empty()) return -1;
    const bool begins = pattern.front() == '*', ends = pattern.back() == '*';
    std::vector<std::string> segments;
    std::string piece;
    for (char c : pattern) {
        if (c == '*') {
            if (!piece.empty()) segments.push_back(piece);
            piece.clear();
        } else {
            piece += c;
        }
    }
    if (!piece.empty()) segments.push_back(piece);
    if (segments.empty()) return 1;
    std::size_t from = 0;
    long first = -1;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const long at = find_segment(name, segments[i], from);
        if (at < 0) return 0;
        if (i == 0) first = at;
        from = static_cast<std::size_t>(at) + segments[i].size();
    }
    if (!begins && first != 0) return 0;
    if (ends) return 1;
    const std::string& last = segments.back();
    if (name.size() < last.size()) return 0;
    return find_segment(name, last, name.size() - last.size()) ==
                   static_cast<long>(name.size() - last.size())
               ? 1
               : 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    // Input: name, a zero byte, pattern (both without zero bytes).
    std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = input.find('\0');
    if (split == std::string::npos) return 0;
    const std::string name = input.substr(0, split);
    const std::string pattern = input.substr(split + 1);
    if (pattern.find('\0') != std::string::npos || name.empty()) return 0;
    const int got = veda1::strict_match(name.c_str(), pattern.c_str(), 0, 0, 1);
    if (got != model(name, pattern)) std::abort();
    return 0;
}
