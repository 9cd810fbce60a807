// The program's version: the version box, --version, the markers of TAV.INI and CMake's
// project version all read it from here.
#pragma once

#include <cstdint>

namespace tav {

inline constexpr int32_t kVersionMajor = 1;
inline constexpr int32_t kVersionMinor = 10;

}  // namespace tav
