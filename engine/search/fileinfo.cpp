// The file information record, its type and attribute words, and the MAT relations.
#include <cstring>

#include "engine/search/search.h"

namespace veda1 {

// Neither word comes out 0: a byte with neither the directory nor the volume bit is typed F, and
// one with none of the four attribute bits gets N. A read-only file with the archive bit gives
// type 0x0001 and attr 0x0002 | 0x0010 = 0x0012.
AttrWords attr_words_from_dos(uint8_t dos_attribute) {
    AttrWords words{0, 0};
    if (dos_attribute & platform::kAttrDirectory) words.type |= kTypeD;
    if (dos_attribute & platform::kAttrVolume) words.type |= kTypeV;
    if (words.type == 0) words.type = kTypeF;
    if (dos_attribute & platform::kAttrReadOnly) words.attr |= kAttrR;
    if (dos_attribute & platform::kAttrHidden) words.attr |= kAttrH;
    if (dos_attribute & platform::kAttrSystem) words.attr |= kAttrS;
    if (dos_attribute & platform::kAttrArchive) words.attr |= kAttrA;
    if (words.attr == 0) words.attr = kAttrN;
    return words;
}

FileDateTime datetime_from_dos(uint16_t date, uint16_t time) {
    // Taken as packed, without a calendar check: month and day 0 pass through.
    FileDateTime t{};
    // Seven bits counted from 1980, so the year runs from 1980 to 2107.
    t.year = static_cast<int16_t>(((date >> 9) & 0x7F) + 1980);
    t.month = static_cast<int16_t>((date >> 5) & 0x0F);
    t.day = static_cast<int16_t>(date & 0x1F);
    t.hour = static_cast<int16_t>((time >> 11) & 0x1F);
    t.minute = static_cast<int16_t>((time >> 5) & 0x3F);
    // The field counts steps of two seconds: 29 gives 58, and the raw values 30 and 31 pass
    // through as 60 and 62.
    t.second = static_cast<int16_t>((time & 0x1F) * 2);
    t.hundredths = 0;
    return t;
}

FileInfo file_info_from_find(const platform::FindEntry& entry) {
    FileInfo info{};
    // The bound keeps the read inside entry.name even when no zero byte ends it.
    const std::size_t n = strnlen(entry.name, sizeof entry.name - 1);
    std::memcpy(info.name, entry.name, n);
    info.name[n] = 0;
    info.unnameable = entry.unnameable;
    info.size = entry.size;
    const AttrWords words = attr_words_from_dos(entry.attribute);
    info.type = words.type;
    info.attr = words.attr;
    info.modified = datetime_from_dos(entry.date, entry.time);
    return info;
}

// At most one relation can hold: equal sets, filter strictly inside entry (KI), entry strictly
// inside filter (IK), or a partial overlap (II). Filter 0x0012 against entry 0x0010 gives MAT_IK
// if relation_bits asks for it, else 0. Non-empty sets with no common bit give 0; an empty filter
// set lies inside every non-empty entry, hence KI.
uint16_t mat_relations(uint16_t filter_set, uint16_t relation_bits, uint16_t entry_attr) {
    const uint16_t a = filter_set, b = entry_attr;
    const bool a_in_b = (a & b) == a;
    const bool b_in_a = (b & ~a & 0xFFFF) == 0;
    uint16_t held = 0;
    if ((relation_bits & MAT_KK) && a == b) held |= MAT_KK;
    if ((relation_bits & MAT_KI) && a != b && a_in_b) held |= MAT_KI;
    if ((relation_bits & MAT_IK) && a != b && b_in_a) held |= MAT_IK;
    if ((relation_bits & MAT_II) && a != b && !a_in_b && !b_in_a && (a & b) != 0) held |= MAT_II;
    return held;
}

// Bits 0, 1 and 2 of the result tell which of the F, D and V slots accepted. A slot whose mode
// word is 0 accepts nothing.
uint16_t mat_filter_accepts(const MatFilter& filter, uint16_t type, uint16_t attr) {
    uint16_t slots = 0;
    if ((filter.types & kTypeF) && (type & kTypeF) &&
        mat_relations(filter.attr_f, filter.modes_f, attr) != 0)
        slots |= 0x0001;
    if ((filter.types & kTypeD) && (type & kTypeD) &&
        mat_relations(filter.attr_d, filter.modes_d, attr) != 0)
        slots |= 0x0002;
    if ((filter.types & kTypeV) && (type & kTypeV) &&
        mat_relations(filter.attr_v, filter.modes_v, attr) != 0)
        slots |= 0x0004;
    return slots;
}

}  // namespace veda1
