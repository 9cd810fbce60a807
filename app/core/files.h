// File routines shared by start-up, migration and the run command. Results follow the
// 8-bit convention: 253, 254 and 255 count as negative (callers test the sign bit).
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/platform.h"

namespace tav {

inline constexpr uint8_t kFileFound = 0, kFileMissing = 255;
inline constexpr uint8_t kProbeFound = 1, kProbeNoEntry = 0, kProbeFailed = 253;
inline constexpr uint8_t kDeleted = 0, kDeleteMissing = 253, kDeleteNotCleared = 254,
                         kDeleteFailed = 255;

// 0 when a search finds an ordinary, read-only, hidden, system or archive file of that name
// (wildcards allowed), 255 when not; directories do not count.
uint8_t file_exists(std::string_view path);
// 0 with the first entry in area, otherwise the negative error of the search
// (-18 when nothing matches). End the search with end_search either way.
int16_t find_first_cstring(const char* path, uint16_t mask, platform::FindArea& area);
int16_t end_search(platform::FindArea& area);  // always 0
// 1 found (its attribute byte into attribute when given), 0 no entry of that name,
// 253 the search failed otherwise (a missing directory, a drive).
uint8_t probe_file(const char* path, uint16_t* attribute);
// 0 deleted, 253 no such file, 254 clear_first was 1 and the attributes could not be
// cleared, 255 the deletion failed (a read-only file is not deleted unless cleared first).
uint8_t delete_file(std::string_view path, int clear_first);

}  // namespace tav
