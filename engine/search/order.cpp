// The name order of an entry's files, as the desktop's file managers list a folder, and the
// blocks that hold an entry's names while they wait for their launch.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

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

// The order key of a name: a byte string whose byte order (a shorter one first when it
// begins the other) is compare_in_name_order's, so the two must change together. A single-byte
// character is its folded byte; a double-byte one its two bytes; a run of digits 0x30 (no
// other character's first byte is a digit), the count of its significant digits and those
// digits. Names that compare equal (IMG02, img2) have the same key, except where a name ends
// in a lead byte without its trail byte (never a name the search delivers; a list that holds
// one orders without keys). visit(byte) gives false to stop.
template <typename Visit>
void visit_order_key(std::string_view name, Visit visit) {
    std::size_t i = 0;
    while (i < name.size()) {
        const auto c = static_cast<unsigned char>(name[i]);
        if (is_digit(c)) {
            const std::size_t end = digits_end(name, i);
            const std::size_t from = skip_zeros(name, i, end);
            if (!visit('0') || !visit(static_cast<unsigned char>(end - from))) return;
            for (std::size_t k = from; k < end; ++k)
                if (!visit(static_cast<unsigned char>(name[k]))) return;
            i = end;
            continue;
        }
        const std::size_t unit = unit_at(name, i);
        if (!visit(unit == 1 ? fold_lower(c) : c)) return;
        if (unit == 2 && !visit(static_cast<unsigned char>(name[i + 1]))) return;
        i += unit;
    }
}

bool ends_in_lone_lead_byte(std::string_view name) {
    std::size_t i = 0, unit = 0;
    for (; i < name.size(); i += unit) unit = unit_at(name, i);
    return unit == 1 && platform::is_lead_byte(static_cast<unsigned char>(name.back()));
}

}  // namespace

bool name_order_less(std::string_view a, std::string_view b) {
    const int order = compare_in_name_order(a, b);
    if (order != 0) return order < 0;
    return a < b;  // char_traits compare as unsigned bytes
}

void NameList::add(std::string_view name) {
    const std::size_t bytes = name.size() + 1;
    if (used_ + bytes + 1 > kBlockBytes) {  // with room for the end mark
        // Places are 32 bits: 4 GiB of names in one entry is as far as they reach.
        if (blocks_.size() == std::size_t{UINT32_MAX} / kBlockBytes + 1) throw std::bad_alloc();
        if (!blocks_.empty()) blocks_.back()[used_] = 0;
        blocks_.push_back(std::make_unique_for_overwrite<char[]>(kBlockBytes));
        used_ = 0;
    }
    char* at = blocks_.back().get() + used_;
    at[0] = static_cast<char>(name.size());
    std::memcpy(at + 1, name.data(), name.size());
    used_ += bytes;
    ++count_;
    if (ends_in_lone_lead_byte(name)) keyless_ = true;
}

template <typename Visit>
void NameList::for_each_place(Visit visit) const {
    for (std::size_t block = 0; block < blocks_.size(); ++block) {
        const char* text = blocks_[block].get();
        for (std::size_t at = 0; text[at] != 0; at += static_cast<unsigned char>(text[at]) + 1u)
            visit(static_cast<Place>(block * kBlockBytes + at));
    }
}

namespace {
// Bytes of name's order key from byte from on, as many as an unsigned T holds, the first one
// highest; a key that ends before gives zeros, below every byte a key holds.
template <typename T>
T order_key_bytes(std::string_view name, std::size_t from) {
    constexpr std::size_t kBytes = sizeof(T);
    std::size_t at = 0;
    T key = 0;
    visit_order_key(name, [&](unsigned char c) {
        if (at++ < from) return true;
        key = static_cast<T>(key << 8 | c);
        return at < from + kBytes;
    });
    for (std::size_t past = std::max(at, from); past < from + kBytes; ++past)
        key = static_cast<T>(key << 8);
    return key;
}
}  // namespace

void NameList::start_name_order() {
    constexpr auto by_key = [](const Slot& a, const Slot& b) { return a.key < b.key; };
    slots_.clear();
    next_ = ordered_end_ = 0;
    if (blocks_.empty()) return;
    blocks_.back()[used_] = 0;
    // How much of the key every name shares: the slots' key bytes come after it.
    std::string first_key;
    visit_order_key(name_at(0), [&first_key](unsigned char c) {
        first_key.push_back(static_cast<char>(c));
        return true;
    });
    shared_ = first_key.size();
    for_each_place([&](Place place) {
        if (shared_ == 0 || keyless_) return;
        std::size_t same = 0;
        visit_order_key(name_at(place), [&](unsigned char c) {
            if (same == shared_ || static_cast<unsigned char>(first_key[same]) != c) return false;
            ++same;
            return true;
        });
        shared_ = same;
    });
    slots_.reserve(count_);
    // Without keys every slot's is 0: the names alone decide.
    for_each_place([&](Place place) {
        const Key key = keyless_ ? Key{0} : order_key_bytes<Key>(name_at(place), shared_);
        slots_.push_back({key, static_cast<std::uint16_t>(place & 0xFFFF),
                          static_cast<std::uint16_t>(place >> 16)});
    });
    std::sort(slots_.begin(), slots_.end(), by_key);
}

void NameList::order_group(Slot* first, Slot* last, std::size_t key_from) {
    if (last - first < 2) return;
    if ((first->key & 0xFF) == 0) {
        // Every key of the group has ended, the same: only the names can tell them apart.
        std::sort(first, last, [this](const Slot& a, const Slot& b) {
            return name_order_less(name_at(a.place()), name_at(b.place()));
        });
        return;
    }
    constexpr auto by_key = [](const Slot& a, const Slot& b) { return a.key < b.key; };
    key_from += kKeyBytes;
    for (Slot* slot = first; slot != last; ++slot)
        slot->key = order_key_bytes<Key>(name_at(slot->place()), key_from);
    std::sort(first, last, by_key);
    for (Slot* group = first; group != last;) {
        Slot* end =
            std::find_if(group, last, [key = group->key](const Slot& s) { return s.key != key; });
        order_group(group, end, key_from);
        group = end;
    }
}

const char* NameList::take_next() {
    if (next_ == slots_.size()) return nullptr;
    if (next_ == ordered_end_) {
        // The names of one key, put in order when the first of them is wanted.
        Slot* first = slots_.data() + next_;
        Slot* last = std::find_if(first, slots_.data() + slots_.size(),
                                  [key = first->key](const Slot& s) { return s.key != key; });
        order_group(first, last, shared_);
        ordered_end_ = static_cast<std::size_t>(last - slots_.data());
    }
    const std::string_view name = name_at(slots_[next_++].place());
    std::memcpy(taken_, name.data(), name.size());
    taken_[name.size()] = 0;
    return taken_;
}

}  // namespace veda1
