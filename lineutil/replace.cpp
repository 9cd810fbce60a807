// Replacing one file by another: a byte copy over the target, then deletion of the source.
#include <string>

#include "engine/trace/trace.h"
#include "lineutil/lineutil.h"

namespace veda1 {

namespace {

constexpr char kReplaceFile[] = "A0002:0236";
constexpr char kOpenTarget[] = "A0002:0233";
constexpr char kDeleteFile[] = "A0002:0235";

constexpr uint16_t kMaskEverything = 0x3F;
constexpr uint16_t kMaskFiles = 0x27;  // R, H, S, A: every file, no directories

// Attribute byte of the first entry the find services report for pattern; false for none.
bool find_attribute(std::string_view pattern, uint16_t mask, uint8_t& attribute) {
    platform::FindArea area;
    const bool found = platform::find_first(pattern, mask, area) == 0;
    if (found) attribute = area.entry.attribute;
    platform::find_end(area);
    return found;
}

// The path without its trailing separators; a '\' that is the trail byte of a double-byte
// character is none.
std::string_view without_trailing_separators(std::string_view path) {
    std::size_t keep = 0;
    for (std::size_t i = 0; i < path.size(); ++i) {
        const auto c = static_cast<unsigned char>(path[i]);
        if (platform::is_lead_byte(c) && i + 1 < path.size()) {
            keep = ++i + 1;
        } else if (c != '\\' && c != '/') {
            keep = i + 1;
        }
    }
    return path.substr(0, keep);
}

// A volume label, or a directory with no other attribute.
bool is_directory(std::string_view path) {
    uint8_t attribute;
    if (find_attribute(path, kMaskEverything, attribute) && attribute == platform::kAttrVolume)
        return true;
    return find_attribute(without_trailing_separators(path), kMaskEverything, attribute) &&
           attribute == platform::kAttrDirectory;
}

// Opens target for writing: an existing file is truncated and keeps its entry and attributes.
int open_target(const char* target, platform::File& file) {
    trace_entry(kOpenTarget);
    if (!file.open(target, platform::File::Mode::Write)) {
        trace_failure(kOpenTarget, 2);
        return -1;
    }
    return 0;
}

bool copy_block(platform::File& source, platform::File& target, char* block, std::size_t size) {
    // Each block is read and written completely.
    std::size_t got = 0;
    while (got < size) {
        const long n = source.read(block + got, size - got);
        if (n <= 0) return false;
        got += static_cast<std::size_t>(n);
    }
    return target.write_all(block, size);
}

bool copy_bytes(platform::File& source, platform::File& target, char* block, uint64_t remaining) {
    uint64_t copied = 0;
    while (copied + kCopyBlockSize < remaining) {
        if (!copy_block(source, target, block, kCopyBlockSize)) return false;
        copied += kCopyBlockSize;
    }
    const auto rest = static_cast<std::size_t>(remaining - copied);
    return rest == 0 || copy_block(source, target, block, rest);
}

}  // namespace

int replace_file(const char* source, const char* target) {
    trace_entry(kReplaceFile);
    if (is_directory(source)) {
        trace_failure(kReplaceFile, 1);
        return -1;
    }
    if (is_directory(target)) {
        trace_failure(kReplaceFile, 2);
        return -1;
    }
    platform::File in;
    if (!in.open(source, platform::File::Mode::Read)) {
        trace_failure(kReplaceFile, 3);
        return -1;
    }
    // The block and the length come first: a copy that cannot even start must not have
    // truncated the target.
    Buffer block;
    uint64_t remaining;  // the whole length: the source was just opened
    if (!block.allocate(kCopyBlockSize) || !in.size(remaining)) {
        trace_failure(kReplaceFile, 7);
        if (!in.close()) trace_failure(kReplaceFile, 9);
        return -1;
    }
    platform::File out;
    if (open_target(target, out) != 0) {
        trace_failure(kReplaceFile, 6);
        return -1;
    }
    const bool copied = copy_bytes(in, out, block.data(), remaining);
    if (!copied) trace_failure(kReplaceFile, 7);
    if (!out.close()) {
        trace_failure(kReplaceFile, 8);
        return -1;
    }
    if (!in.close()) {
        trace_failure(kReplaceFile, 9);
        return -1;
    }
    if (!copied) return -1;
    // The target holds the whole text now; a source left behind does not undo that.
    if (delete_file(source) != 0) trace_failure(kReplaceFile, 10);
    return 0;
}

int delete_file(const char* path) {
    trace_entry(kDeleteFile);
    uint8_t attribute;
    if (!find_attribute(path, kMaskFiles, attribute)) {
        trace_failure(kDeleteFile, 1);
        return -3;
    }
    if (!platform::clear_attributes(path)) {
        trace_failure(kDeleteFile, 2);
        return -2;
    }
    if (!platform::remove_file(path)) {
        trace_failure(kDeleteFile, 3);
        return -1;
    }
    return 0;
}

}  // namespace veda1
