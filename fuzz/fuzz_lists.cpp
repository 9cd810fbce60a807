// The list routines on arbitrary texts: normalisation leaves no empty entry, and the entries
// fetched one by one rebuild the normalised text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/job/job.h"
#include "platform/platform.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    // Input: separator length (1..4) in the first byte, the separator, then the text.
    if (size < 2) return 0;
    const std::size_t separator_length = 1 + data[0] % 4;
    if (size < 1 + separator_length) return 0;
    std::string separator(reinterpret_cast<const char*>(data + 1), separator_length);
    std::string text(reinterpret_cast<const char*>(data + 1 + separator_length),
                     size - 1 - separator_length);
    if (separator.find('\0') != std::string::npos || text.find('\0') != std::string::npos) return 0;
    if (text.size() > 4096) return 0;

    std::string buffer = text;
    veda1::normalize_list(buffer.data(), separator.c_str());
    buffer.resize(std::strlen(buffer.c_str()));
    // With a one-byte separator the normalised form is exact; longer ones can overlap.
    const bool exact = separator.size() == 1;
    if (exact && (buffer.starts_with(separator) || buffer.ends_with(separator) ||
                  buffer.find(separator + separator) != std::string::npos))
        std::abort();

    const int16_t count = veda1::count_entries(buffer.c_str(), separator.c_str());
    if (count < 0) return 0;
    if (buffer.empty() != (count == 0)) std::abort();
    std::string rebuilt;
    for (int16_t n = 1; n <= count; ++n) {
        int32_t length = 0;
        char* entry = veda1::fetch_entry(buffer.c_str(), separator.c_str(), n, &length);
        if (entry == nullptr) std::abort();
        if (static_cast<std::size_t>(length) != std::strlen(entry)) std::abort();
        if (n > 1) rebuilt += separator;
        rebuilt += entry;
        platform::release(entry);
    }
    // Entry 1 of the empty text is the empty entry itself (it starts at 0 and runs to the
    // end); past the last entry of a non-empty list there is none.
    int32_t length = 0;
    if (count > 0 &&
        veda1::fetch_entry(buffer.c_str(), separator.c_str(), count + 1, &length) != nullptr)
        std::abort();
    if (exact && rebuilt != buffer) std::abort();
    return 0;
}
