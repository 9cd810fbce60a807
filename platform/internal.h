// Helpers shared by the sources of the host layer; not part of its interface.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string_view>

namespace platform::detail {

// Position of the last directory separator ('\' or '/', never a trail byte), or npos.
std::size_t last_separator(std::string_view path);

// DOS attribute byte of an entry from its status (links already followed) and its name.
uint8_t attribute_of(const struct stat& st, std::string_view name);

}  // namespace platform::detail
