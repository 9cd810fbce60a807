// The name order of an entry's files, as the desktop's file managers list a folder, and the
// block that holds an entry's names while they wait for their launch.
#include <algorithm>
#include <cstring>

#include "engine/search/search.h"

namespace veda1 {

namespace {

bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

unsigned char fold_lower(unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }

// Bytes of the character at text[at]: a lead byte takes its trail byte with it.
std::size_t unit_at(std::string_view text, std::size_t at) {
    return platform::is_lead_byte(static_cast<unsigned char>(text[at])) && at + 1 < text.size() ? 2
                                                                                                : 1;
}

// The end of the run of digits that begins at at.
std::size_t digits_end(std::string_view text, std::size_t at) {
    while (at < text.size() && is_digit(static_cast<unsigned char>(text[at]))) ++at;
    return at;
}

std::size_t skip_zeros(std::string_view text, std::size_t at, std::size_t end) {
    while (at + 1 < end && text[at] == '0') ++at;  // the last zero of "000" stays
    return at;
}

// Negative, 0 or positive as a comes before, with or after b (bytes aside).
int compare_in_name_order(std::string_view a, std::string_view b) {
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const auto ca = static_cast<unsigned char>(a[i]);
        const auto cb = static_cast<unsigned char>(b[j]);
        if (is_digit(ca) && is_digit(cb)) {
            // Values compare by their significant digits: first how many, then which.
            const std::size_t end_a = digits_end(a, i), end_b = digits_end(b, j);
            const std::size_t from_a = skip_zeros(a, i, end_a), from_b = skip_zeros(b, j, end_b);
            const std::size_t length_a = end_a - from_a, length_b = end_b - from_b;
            if (length_a != length_b) return length_a < length_b ? -1 : 1;
            if (const int c = std::memcmp(a.data() + from_a, b.data() + from_b, length_a); c != 0)
                return c;
            i = end_a;
            j = end_b;
            continue;
        }
        const std::size_t unit_a = unit_at(a, i), unit_b = unit_at(b, j);
        // Only single-byte letters fold: a trail byte that looks like one is not a letter.
        const unsigned char first_a = unit_a == 1 ? fold_lower(ca) : ca;
        const unsigned char first_b = unit_b == 1 ? fold_lower(cb) : cb;
        if (first_a != first_b) return first_a < first_b ? -1 : 1;
        if (unit_a == 2 && unit_b == 2 && a[i + 1] != b[j + 1])
            return static_cast<unsigned char>(a[i + 1]) < static_cast<unsigned char>(b[j + 1]) ? -1
                                                                                               : 1;
        i += unit_a;
        j += unit_b;
    }
    if (i < a.size()) return 1;
    return j < b.size() ? -1 : 0;
}

}  // namespace

bool name_order_less(std::string_view a, std::string_view b) {
    const int order = compare_in_name_order(a, b);
    if (order != 0) return order < 0;
    return a < b;  // char_traits compare as unsigned bytes
}

void NameList::add(std::string_view name) {
    starts_.push_back(
        {static_cast<std::uint32_t>(text_.size()), static_cast<std::uint32_t>(name.size())});
    text_.append(name);
    text_.push_back(0);
}

void NameList::sort_in_name_order() {
    const char* text = text_.data();
    std::sort(starts_.begin(), starts_.end(), [text](const Place& a, const Place& b) {
        return name_order_less({text + a.start, a.length}, {text + b.start, b.length});
    });
}

}  // namespace veda1
