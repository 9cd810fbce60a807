// Path splitting and merging on arbitrary texts, in buffers of exactly the engine's sizes so
// that the address sanitizer sees any byte written past them: the merge of a split gives the
// path back (without its leading blanks, cut to the longest path), and a linked name is
// either a path that fits or the empty text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "engine/job/job.h"
#include "platform/platform.h"

namespace {

using Buffer = std::unique_ptr<char[]>;

Buffer path_buffer() { return Buffer(new char[veda1::kPathBuffer]); }

std::size_t unit(const std::string& text, std::size_t at) {
    return platform::is_lead_byte(static_cast<unsigned char>(text[at])) && at + 1 < text.size() ? 2
                                                                                                : 1;
}

// The part of path that the split considers: leading blanks skipped, at most the longest
// path, never ending inside a double-byte character.
std::string considered(const std::string& path) {
    std::size_t begin = path.find_first_not_of(' ');
    if (begin == std::string::npos) return {};
    const std::string rest = path.substr(begin);
    std::size_t end = 0;
    while (end < rest.size() && end + unit(rest, end) <= platform::kMaxPath) end += unit(rest, end);
    return rest.substr(0, end);
}

// True when the last component (after the last real separator or a drive) is "." or "..".
bool ends_in_dot_component(const std::string& path) {
    std::size_t start = path.size() >= 2 && unit(path, 0) == 1 && path[1] == ':' ? 2 : 0;
    std::size_t last = start;
    for (std::size_t at = start; at < path.size(); at += unit(path, at))
        if (unit(path, at) == 1 && (path[at] == '/' || path[at] == '\\')) last = at + 1;
    const std::string tail = path.substr(last);
    return tail == "." || tail == "..";
}

void check_terminated(const char* text, std::size_t size) {
    if (std::memchr(text, 0, size) == nullptr) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    // Input: the path, then (after a zero byte, when there is one) a linked-name pattern.
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t zero = input.find('\0');
    const std::string path = input.substr(0, zero);
    const std::string pattern = zero == std::string::npos ? "" : input.substr(zero + 1);
    if (pattern.find('\0') != std::string::npos) return 0;

    Buffer drive(new char[3]), directory = path_buffer(), name = path_buffer(),
                               extension = path_buffer();
    veda1::split_dos_path(path.c_str(), drive.get(), directory.get(), name.get(), extension.get());
    check_terminated(drive.get(), 3);
    for (const Buffer* part : {&directory, &name, &extension})
        check_terminated(part->get(), veda1::kPathBuffer);

    Buffer merged = path_buffer();
    const bool fits = veda1::merge_dos_path(merged.get(), drive.get(), directory.get(), name.get(),
                                            extension.get());
    std::string expected = considered(path);
    // A last component "." or ".." belongs to the directory, which the merge ends with '/'.
    if (ends_in_dot_component(expected)) expected += '/';
    if (expected.size() <= platform::kMaxPath) {
        if (!fits || expected != merged.get()) std::abort();
    } else if (fits || merged[0] != 0) {
        std::abort();
    }

    // The pattern that takes every component from the file gives the merged path itself.
    Buffer linked = path_buffer();
    if (veda1::derive_linked_name(linked.get(), "*:*\\*.*", drive.get(), directory.get(),
                                  name.get(), extension.get()) != fits ||
        std::strcmp(linked.get(), merged.get()) != 0)
        std::abort();
    const bool linked_fits = veda1::derive_linked_name(
        linked.get(), pattern.c_str(), drive.get(), directory.get(), name.get(), extension.get());
    check_terminated(linked.get(), veda1::kPathBuffer);
    if (!linked_fits && linked[0] != 0) std::abort();
    return 0;
}
