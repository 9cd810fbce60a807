// DOS-style path components in fixed buffers: splitting, merging and linked names. Both '\'
// and '/' separate directories, except a '\' that is the trail byte of a double-byte
// character; a separator the engine adds is '/'.
#include <cstring>

#include "engine/job/job.h"
#include "engine/search/search.h"

namespace veda1 {

namespace {

bool is_separator(char c) { return c == '\\' || c == '/'; }

void copy_span(char* place, const char* begin, const char* end) {
    if (place == nullptr) return;
    const auto size = static_cast<std::size_t>(end - begin);
    std::memcpy(place, begin, size);
    place[size] = 0;
}

bool is_dot_or_dot_dot(const char* begin, const char* end) {
    const auto size = end - begin;
    return (size == 1 && begin[0] == '.') || (size == 2 && begin[0] == '.' && begin[1] == '.');
}

// Splits [begin, end) at its last dot: the extension keeps the dot.
const char* extension_start(const char* begin, const char* end) {
    const char* dot = end;
    for (const char* p = begin; p < end; p += char_length(p))
        if (*p == '.') dot = p;
    return dot;
}

bool ends_with_separator(const char* text) {
    bool last_is_separator = false;
    for (const char* p = text; *p != 0;) {
        const std::size_t unit = char_length(p);
        last_is_separator = unit == 1 && is_separator(*p);
        p += unit;
    }
    return last_is_separator;
}

}  // namespace

void split_dos_path(const char* path, char* drive, char* directory, char* name, char* extension) {
    for (char* place : {drive, directory, name, extension})
        if (place != nullptr) place[0] = 0;

    const char* begin = path;
    while (*begin == ' ') ++begin;
    // At most the longest path is considered, never cutting a double-byte character.
    const char* end = begin;
    while (*end != 0) {
        const std::size_t unit = char_length(end);
        if (static_cast<std::size_t>(end - begin) + unit > platform::kMaxPath) break;
        end += unit;
    }

    const char* rest = begin;
    if (end - begin >= 2 && char_length(begin) == 1 && begin[1] == ':') {
        copy_span(drive, begin, begin + 2);
        rest = begin + 2;
    }
    const char* last = rest;
    for (const char* p = rest; p < end;) {
        const std::size_t unit = char_length(p);
        if (unit == 1 && is_separator(*p)) last = p + 1;
        p += unit;
    }
    if (is_dot_or_dot_dot(last, end)) {
        copy_span(directory, rest, end);
        return;
    }
    const char* dot = extension_start(last, end);
    copy_span(directory, rest, last);
    copy_span(name, last, dot);
    copy_span(extension, dot, end);
}

void split_file_name(const char* file_name, char* name, char* extension) {
    const char* end = file_name + std::strlen(file_name);
    const char* dot = is_dot_or_dot_dot(file_name, end) ? end : extension_start(file_name, end);
    copy_span(name, file_name, dot);
    copy_span(extension, dot, end);
}

// The merge of the components, each piece handed to put(text, size); false as soon as put
// refuses one.
namespace {
template <class Put>
bool merge_pieces(Put put, const char* drive, const char* directory, const char* name,
                  const char* extension) {
    if (drive[0] != 0) {
        const char letter[2] = {drive[0], ':'};
        if (!put(letter, 2)) return false;
    }
    if (directory[0] != 0) {
        if (!put(directory, std::strlen(directory))) return false;
        if (!ends_with_separator(directory) && !put("/", 1)) return false;
    }
    if (!put(name, std::strlen(name))) return false;
    if (extension[0] != 0) {
        if (extension[0] != '.' && !put(".", 1)) return false;
        if (!put(extension, std::strlen(extension))) return false;
    }
    return true;
}
}  // namespace

bool merge_dos_path(char* path, const char* drive, const char* directory, const char* name,
                    const char* extension) {
    std::size_t used = 0;
    path[0] = 0;
    // Within the longest path, in the caller's fixed buffer.
    auto append = [path, &used](const char* text, std::size_t size) {
        if (size > platform::kMaxPath - used) return false;
        std::memcpy(path + used, text, size);
        used += size;
        path[used] = 0;
        return true;
    };
    const bool fits = merge_pieces(append, drive, directory, name, extension);
    if (!fits) path[0] = 0;
    return fits;
}

std::string join_dos_path(const char* drive, const char* directory, const char* name,
                          const char* extension) {
    std::string path;
    merge_pieces(
        [&path](const char* text, std::size_t size) {
            path.append(text, size);
            return true;
        },
        drive, directory, name, extension);
    return path;
}

bool derive_linked_name(char* linked_name, const char* pattern, const char* entry_drive,
                        const char* entry_directory, const char* file_name,
                        const char* file_extension) {
    char drive[3], directory[kPathBuffer], name[kPathBuffer], extension[kPathBuffer];
    split_dos_path(pattern, drive, directory, name, extension);
    // Only the first character (".*" for the extension) decides; a passing component is
    // replaced as a whole.
    const char* use_drive = drive[0] == '*' ? entry_drive : drive;
    const char* use_directory = directory[0] == '*' ? entry_directory : directory;
    const char* use_name = name[0] == '*' ? file_name : name;
    const char* use_extension =
        extension[0] == '.' && extension[1] == '*' ? file_extension : extension;
    return merge_dos_path(linked_name, use_drive, use_directory, use_name, use_extension);
}

}  // namespace veda1
