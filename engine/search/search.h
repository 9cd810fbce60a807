// File search and matching: file information records, the MAT relations, the directory
// search of one target entry and its DOS-compatible or strict wildcard expansion.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "veda1.h"

namespace veda1 {

// Type word bits.
inline constexpr uint16_t kTypeF = 0x0001, kTypeD = 0x0002, kTypeV = 0x0004;
// Attribute word bits.
inline constexpr uint16_t kAttrN = 0x0001, kAttrR = 0x0002, kAttrH = 0x0004, kAttrS = 0x0008,
                          kAttrA = 0x0010;
// Relation bits of the mode words.
inline constexpr uint16_t MAT_KK = 0x0001, MAT_KI = 0x0002, MAT_IK = 0x0004, MAT_II = 0x0008;

struct FileDateTime {
    int16_t year, month, day, hour, minute, second, hundredths;
};

struct FileInfo {
    char name[platform::kMaxName + 1];  // bare name as the directory search delivered it
    platform::Unnameable unnameable;    // not No: name holds the host's bytes
    uint32_t size;
    uint16_t type;
    uint16_t attr;
    FileDateTime modified;
};

struct AttrWords {
    uint16_t type;
    uint16_t attr;
};

AttrWords attr_words_from_dos(uint8_t dos_attribute);
FileDateTime datetime_from_dos(uint16_t date, uint16_t time);
FileInfo file_info_from_find(const platform::FindEntry& entry);
uint16_t mat_relations(uint16_t filter_set, uint16_t relation_bits, uint16_t entry_attr);
uint16_t mat_filter_accepts(const MatFilter& filter, uint16_t type, uint16_t attr);

enum SearchPhase : uint8_t { kPhaseIdle = 0, kPhaseSearching = 1, kPhaseEnded = 3 };

struct SearchState {
    char pattern[platform::kMaxPath + 1];  // the target entry as written, zero-terminated
    uint8_t use_mat;
    uint8_t strict;
    uint16_t attr_mask;
    MatFilter filter;
    FileInfo current;
    platform::FindArea find;
    uint8_t phase;
    uint8_t pattern_refused;  // the entry did not fit pattern; next_matching_file fails it
    // Also deliver names that match but that the system cannot name (current.unnameable).
    uint8_t with_unnameable;
    // The DOS way only: current holds the name and the type and attribute words that the
    // directory listing tells, without the read-only bit, size and time (platform KindOnly).
    uint8_t kind_only;
};

// A new idle state: empty pattern, every setting 0.
void search_init(SearchState& state);
// Ends a platform search in progress and makes the state idle (also what destroying does).
void search_reset(SearchState& state);
void search_destroy(SearchState& state);
// Copies a target entry into pattern; when it does not fit, nothing is copied,
// pattern_refused is set and false is given.
bool search_set_pattern(SearchState& state, const char* entry);

// 0 an entry delivered into current; 1 no more entries (DOS error 18); 2 failed otherwise.
int search_next_dos(SearchState& state);
int search_next_all(SearchState& state);
int search_next_mat(SearchState& state);

// 0 a file found (current), 1 no more, 2 the search failed, -1 failure, -2 no memory.
int next_matching_file(SearchState& state);

// The order in which an entry yields its files: ASCII letters without case, a run of digits
// by its value (img2 before img10), every other character by its code (a double-byte character
// of code page 932 as one unit); names equal so (IMG02, img2) by their bytes.
bool name_order_less(std::string_view a, std::string_view b);

// The names of an entry's whole listing, taken back one by one in name order. The names lie
// in blocks that never move (the list grows without copying what it holds). Each name has a
// 6-byte slot with two bytes of its order key past the part that every name of the list
// shares; the slots are sorted by those bytes alone, which never looks at the names, and the
// names that share them are put in order (by their next key bytes) only when the taking
// reaches them. So a long entry's first file does not wait for a full sort of its names. Per
// name: its bytes, one length byte and the slot.
class NameList {
public:
    // A name of 1 to platform::kMaxName bytes; may throw std::bad_alloc.
    void add(std::string_view name);
    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    // Ends the adding and makes the order; may throw std::bad_alloc.
    void start_name_order();
    // The next name in name order, zero-terminated and valid until the next call; nullptr
    // once every name was taken.
    const char* take_next();

private:
    using Place = std::uint32_t;  // block number * kBlockBytes + offset in the block
    // Two bytes of the order key, the first one high; as few as that, since the slots are
    // most of what the list holds besides the names, and the names that share them are
    // sorted by the next two.
    using Key = std::uint16_t;
    static constexpr std::size_t kKeyBytes = sizeof(Key);
    struct Slot {
        Key key;
        std::uint16_t place_low, place_high;  // the name's place in halves: 6 bytes a slot
        Place place() const { return place_low | Place{place_high} << 16; }
    };
    static_assert(sizeof(Slot) == 6);
    static constexpr std::size_t kBlockBytes = 64 * 1024;
    // A name's record: its length (one byte) and its bytes. A length of 0 ends a block.
    static_assert(platform::kMaxName <= 255 && platform::kMaxName + 2 < kBlockBytes);
    std::string_view name_at(Place place) const {
        const char* at = blocks_[place / kBlockBytes].get() + place % kBlockBytes;
        return {at + 1, static_cast<unsigned char>(at[0])};
    }
    // Puts the slots of [first, last), whose keys agree up to byte key_from + kKeyBytes, in name
    // order.
    void order_group(Slot* first, Slot* last, std::size_t key_from);
    // Calls visit(place) for each name in the order added.
    template <typename Visit>
    void for_each_place(Visit visit) const;
    std::vector<std::unique_ptr<char[]>> blocks_;
    std::size_t used_ = kBlockBytes;  // of the last block
    std::size_t count_ = 0;
    std::vector<Slot> slots_;
    std::size_t next_ = 0;         // the slot taken next
    std::size_t ordered_end_ = 0;  // the slots before it are in name order
    std::size_t shared_ = 0;       // bytes of the order key that every name has
    bool keyless_ = false;         // a name that the order keys would misplace was added
    char taken_[platform::kMaxName + 1];
};

// What one entry yields: its files in name order, and the names that match but that the
// system cannot name (host bytes, by their bytes) with the reason of each.
struct UnnameableName {
    std::string host_name;
    platform::Unnameable reason;
};
struct EntryListing {
    NameList files;
    std::vector<UnnameableName> unnameable;
};
// Lists every match of state's entry before anything is launched; with_unnameable decides
// whether unnameable names are collected. 0 done (also when nothing matched), -1 failure, -2
// no memory (the listing then holds what was read so far).
int list_matching_files(SearchState& state, EntryListing& listing);

// Pieces of a path, each newly allocated (release with platform::release); 0 or -2.
int split_path(const char* path, int double_byte, char** drive, char** directory, char** name,
               char** extension);
// Newly allocated first + second (an absent string counts as empty); 0 or -2.
int join_strings(const char* first, const char* second, char** result);
// 1 match, 0 no match, -1 failure. Wildcards 0 mean '?' and '*'.
int strict_match(const char* name, const char* pattern, char single_wildcard, char run_wildcard,
                 int ignore_case);

// Bytes of the code page 932 character at text: 2 for a lead byte with a byte after it, else 1.
inline std::size_t char_length(const char* text) {
    return platform::is_lead_byte(static_cast<unsigned char>(text[0])) && text[1] != 0 ? 2 : 1;
}
// First or last place of a character in text, or nullptr. A character above 0xFF is a
// double-byte character (lead byte high). With double_byte 1 the text is read in units, so a
// trail byte never matches a single-byte character.
const char* find_char(const char* text, uint16_t character, int double_byte);
const char* find_last_char(const char* text, uint16_t character, int double_byte);
// Last byte of text, 0 for an empty text.
char last_byte(const char* text);
// a-z to A-Z; every other byte unchanged.
unsigned char fold_upper(unsigned char c);

}  // namespace veda1
