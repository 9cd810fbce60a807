// Paths, the current directory, the environment and the program's own directory.
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <vector>

#include "platform/internal.h"
#include "platform/platform.h"

namespace platform {
namespace detail {

// Handles paths as code page 932 text and converts between that and the host's UTF-8 form. Scans
// for separators step over two-byte characters whole, since a trail byte can be 0x5C, the same
// value as a backslash. host_path() leads to the host and is what change_directory() uses;
// current_directory() leads back and gives absolute_path() its base. program_directory() fails
// when the directory has no code page 932 form, and program_directory_form() then offers a path
// through an open descriptor.
std::size_t last_separator(std::string_view path) {
    std::size_t last = std::string_view::npos;
    for (std::size_t i = 0; i < path.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(path[i]);
        if (is_lead_byte(c) && i + 1 < path.size())
            ++i;  // the trail byte is never a separator
        else if (c == '\\' || c == '/')
            last = i;
    }
    return last;
}

}  // namespace detail

namespace {

// The components of a path between its separators (empty ones included).
std::vector<std::string_view> components(std::string_view path) {
    // The parts are views into path, which has to outlive them. "a\b\" gives "a", "b" and an empty
    // last part; an empty path gives one empty part.
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (std::size_t i = 0; i < path.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(path[i]);
        if (is_lead_byte(c) && i + 1 < path.size()) {
            ++i;
        } else if (c == '\\' || c == '/') {
            parts.push_back(path.substr(start, i - start));
            start = i + 1;
        }
    }
    parts.push_back(path.substr(start));
    return parts;
}

bool is_separator(char c) { return c == '\\' || c == '/'; }

}  // namespace

bool has_drive(std::string_view path) {
    if (path.size() < 2 || path[1] != ':') return false;
    char c = path[0];
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool host_path(std::string_view path, std::string& utf8) {
    utf8.clear();
    // A zero byte would end the path early once it is passed on as a C string.
    if (has_drive(path) || path.find('\0') != std::string_view::npos) return false;
    std::string slashed(path);
    for (std::size_t i = 0; i < slashed.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(slashed[i]);
        if (is_lead_byte(c) && i + 1 < slashed.size())
            ++i;
        else if (c == '\\')
            slashed[i] = '/';
    }
    return cp932_to_utf8(slashed, utf8);
}

// Resolves by text alone, without asking the host, so ".." after a symbolic link drops the link's
// name. With the current directory "/home/u", the path "..\x\" drops "u", adds "x" and gives
// "/home/x/". On failure out stays empty.
bool absolute_path(std::string_view path, std::string& out, std::size_t max_len) {
    out.clear();
    if (has_drive(path)) return false;
    // resolved holds views into this string, so it must stay unchanged until result is built.
    std::string base;
    if (path.empty() || !is_separator(path.front())) {
        if (!current_directory(base)) return false;
    }
    std::vector<std::string_view> resolved;
    for (std::string_view part : components(base)) {
        if (!part.empty()) resolved.push_back(part);
    }
    std::vector<std::string_view> parts = components(path);
    for (std::string_view part : parts) {
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (!resolved.empty()) resolved.pop_back();  // ".." of the root is the root
            continue;
        }
        resolved.push_back(part);
    }
    std::string result;
    for (std::string_view part : resolved) {
        result += '/';
        result += part;
    }
    // A trailing separator stays, as the DOS form keeps it ("DIR\" stays "DIR\").
    if (result.empty() || (parts.size() > 1 && parts.back().empty())) result += '/';
    // The limit counts code page 932 bytes, including a trailing separator.
    if (result.size() > max_len) return false;
    out = std::move(result);
    return true;
}

bool current_directory(std::string& out) {
    out.clear();
    std::vector<char> buffer(PATH_MAX + 1);
    while (getcwd(buffer.data(), buffer.size()) == nullptr) {
        // ERANGE means that the buffer is too small, so it is doubled and the call repeated; other
        // errors end the search.
        if (errno != ERANGE) return false;
        buffer.resize(buffer.size() * 2);
    }
    return detail::host_name_to_cp932(buffer.data(), out);
}

bool change_directory(std::string_view path) {
    if (fault(FaultPoint::Chdir)) return false;
    std::string host;
    if (!host_path(path, host) || host.empty()) return false;
    return chdir(host.c_str()) == 0;
}

bool get_environment(const char* name, std::string& value) {
    value.clear();
    const char* text = getenv(name);
    // A value without a code page 932 form cannot name anything here: treated as unset.
    // Its backslashes are separators the user wrote.
    return text != nullptr && detail::host_text_to_cp932(text, value);
}

bool program_directory(std::string& out) {
    out.clear();
    std::vector<char> buffer(PATH_MAX + 1);
    ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
    // readlink adds no terminating zero and cuts a long target silently, so a completely filled
    // buffer counts as failure.
    if (length <= 0 || static_cast<std::size_t>(length) >= buffer.size()) return false;
    std::string_view exe(buffer.data(), static_cast<std::size_t>(length));
    std::size_t slash = exe.rfind('/');
    if (slash == std::string_view::npos) return false;
    return detail::host_name_to_cp932(exe.substr(0, slash + 1), out);
}

bool program_directory_form(std::string& out) {
    if (program_directory(out)) return true;
    out.clear();
    // Stays open for the rest of the process, because the returned text works only while this
    // descriptor does: descriptor 5 gives "/proc/self/fd/5/". Later calls reuse it, and after a
    // failed open it is still -1, so the next call tries again.
    static int directory = -1;
    if (directory < 0) {
        std::vector<char> buffer(PATH_MAX + 1);
        ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length <= 0 || static_cast<std::size_t>(length) >= buffer.size()) return false;
        std::string exe(buffer.data(), static_cast<std::size_t>(length));
        std::size_t slash = exe.rfind('/');
        if (slash == std::string::npos) return false;
        directory = open(exe.substr(0, slash + 1).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (directory < 0) return false;
    }
    out = "/proc/self/fd/" + std::to_string(directory) + "/";
    return true;
}

}  // namespace platform
