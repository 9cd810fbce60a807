// Helpers shared by the sources of the host layer; not part of its interface.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace platform::detail {

// Position of the last directory separator ('\' or '/', never a trail byte), or npos.
std::size_t last_separator(std::string_view path);

// Code page 932 form of a host text (UTF-8); false when it has none or when that form does
// not convert back to the same bytes (it would name another file: U+00A5 gives 0x5C).
bool host_text_to_cp932(std::string_view host_text, std::string& cp932);
// The same for a name or path that the host gave: also false when it holds a backslash,
// which the system would read as a separator.
bool host_name_to_cp932(std::string_view host_name, std::string& cp932);

// DOS attribute byte of an entry from its status (links already followed) and its name.
uint8_t attribute_of(const struct stat& st, std::string_view name);
// A name that starts with a dot, "." and ".." aside.
bool hidden_name(std::string_view name);

}  // namespace platform::detail
