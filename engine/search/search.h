// File search and matching: file information records, the MAT relations, the directory
// search of one target entry and its DOS-compatible or strict wildcard expansion.
#pragma once

#include <cstddef>
#include <cstdint>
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

// Names kept in one block, for the whole listing of an entry.
class NameList {
public:
    void add(std::string_view name);
    std::size_t size() const { return starts_.size(); }
    bool empty() const { return starts_.empty(); }
    // Zero-terminated, valid while the list is unchanged.
    const char* operator[](std::size_t i) const { return text_.data() + starts_[i].start; }
    void sort_in_name_order();

private:
    struct Place {
        std::uint32_t start;
        std::uint32_t length;
    };
    std::string text_;           // the names, each with its zero
    std::vector<Place> starts_;  // where each begins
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
