// Replacing one file by another: the source's bytes go to a new file beside the target, which
// is renamed over it (or, where that cannot keep the target, over the target itself); then
// the source is deleted.
#include <algorithm>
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

// Starts the new content of target; an existing target must be writable by its own
// permissions, as a DOS open for writing needs.
int open_target(const char* target, platform::Replacement& replacement) {
    trace_entry(kOpenTarget);
    if (!replacement.begin(target, platform::Replacement::Check::Writable)) {
        trace_failure(kOpenTarget, 2);
        return -1;
    }
    return 0;
}

bool copy_block(platform::File& source, platform::Replacement& target, char* block,
                std::size_t size) {
    // Each block is read and written completely.
    std::size_t got = 0;
    while (got < size) {
        const long n = source.read(block + got, size - got);
        if (n <= 0) return false;
        got += static_cast<std::size_t>(n);
    }
    return target.write_all(block, size);
}

bool copy_bytes(platform::File& source, platform::Replacement& target, char* block,
                uint64_t remaining) {
    uint64_t copied = 0;
    while (copied + kCopyBlockSize < remaining) {
        if (!copy_block(source, target, block, kCopyBlockSize)) return false;
        copied += kCopyBlockSize;
    }
    const auto rest = static_cast<std::size_t>(remaining - copied);
    return rest == 0 || copy_block(source, target, block, rest);
}

// The in-place way: the target itself is opened (a link followed) and must be a regular
// file that its own permissions let this user write; the bytes go over it from its start,
// the rest is cut off and the whole is flushed. A crash in the middle may leave a mixed
// file: this way is taken only where no new file can be put beside the target.
bool rewrite_in_place(platform::File& source, const char* target, char* block, uint64_t remaining) {
    uint8_t attribute = 0;
    if (!platform::get_attributes(target, attribute) || (attribute & platform::kAttrReadOnly) != 0)
        return false;
    platform::File out;
    if (!out.open(target, platform::File::Mode::ReadWrite) || !out.is_regular_file()) return false;
    uint64_t copied = 0;
    while (copied < remaining) {
        const auto size =
            static_cast<std::size_t>(std::min<uint64_t>(kCopyBlockSize, remaining - copied));
        std::size_t got = 0;
        while (got < size) {
            const long n = source.read(block + got, size - got);
            if (n <= 0) return false;
            got += static_cast<std::size_t>(n);
        }
        if (!out.write_all(block, size)) return false;
        copied += size;
    }
    return out.truncate_to(remaining) && out.sync() && out.close();
}

}  // namespace

int replace_file(platform::File& source, const char* source_path, const char* target) {
    trace_entry(kReplaceFile);
    platform::FileId id;
    if (!source.is_open() || !source.identity(id) || source.is_directory()) {
        trace_failure(kReplaceFile, 1);
        return -1;
    }
    if (is_directory(target)) {
        trace_failure(kReplaceFile, 2);
        return -1;
    }
    // The source is read through the descriptor it was written with, from its start.
    if (!source.seek(0)) {
        trace_failure(kReplaceFile, 3);
        return -1;
    }
    // The block and the length come first: a copy that cannot even start must not have
    // touched the target's folder.
    Buffer block;
    uint64_t remaining;  // the whole length: the source is at its start
    if (!block.allocate(kCopyBlockSize) || !source.size(remaining)) {
        trace_failure(kReplaceFile, 7);
        if (!source.close()) trace_failure(kReplaceFile, 9);
        return -1;
    }
    if (platform::replace_way(target) == platform::ReplaceWay::InPlace) {
        const bool rewritten = rewrite_in_place(source, target, block.data(), remaining);
        if (!rewritten) trace_failure(kReplaceFile, 7);
        if (!source.close()) {
            trace_failure(kReplaceFile, 9);
            return -1;
        }
        if (!rewritten) return -1;
        if (delete_file(source_path, id) != 0) trace_failure(kReplaceFile, 10);
        return 0;
    }
    platform::Replacement out;
    if (open_target(target, out) != 0) {
        trace_failure(kReplaceFile, 6);
        return -1;
    }
    // Until the rename the target is as it was; a failure before it only drops the new file.
    const bool copied = copy_bytes(source, out, block.data(), remaining) && out.sync();
    if (!copied) {
        trace_failure(kReplaceFile, 7);
        out.abandon();
    } else if (!out.commit()) {
        trace_failure(kReplaceFile, 8);
        return -1;
    }
    if (!source.close()) {
        trace_failure(kReplaceFile, 9);
        return -1;
    }
    if (!copied) return -1;
    // The target holds the whole text now; a source left behind does not undo that.
    if (delete_file(source_path, id) != 0) trace_failure(kReplaceFile, 10);
    return 0;
}

int delete_file(const char* path, const platform::FileId& id) {
    trace_entry(kDeleteFile);
    uint8_t attribute;
    if (!find_attribute(path, kMaskFiles, attribute)) {
        trace_failure(kDeleteFile, 1);
        return -3;
    }
    if (!platform::clear_attributes_if_same(path, id)) {
        trace_failure(kDeleteFile, 2);
        return -2;
    }
    if (!platform::remove_file_if_same(path, id)) {
        trace_failure(kDeleteFile, 3);
        return -1;
    }
    return 0;
}

}  // namespace veda1
