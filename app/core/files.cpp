#include "app/core/files.h"

#include <string>

#include "app/core/text.h"

namespace tav {

namespace {

constexpr uint16_t kFileKinds = platform::kAttrReadOnly | platform::kAttrHidden |
                                platform::kAttrSystem | platform::kAttrArchive;
constexpr uint16_t kEveryKind = kFileKinds | platform::kAttrVolume | platform::kAttrDirectory;

}  // namespace

uint8_t file_exists(std::string_view path) {
    // The name itself first: a large folder is read only when the name is not there as
    // written (another case, wildcards, ...).
    platform::FindEntry exact;
    if (platform::find_exact(path, kFileKinds, exact) &&
        (exact.attribute & (platform::kAttrDirectory | platform::kAttrVolume)) == 0)
        return kFileFound;
    platform::FindArea area;
    int error = platform::find_first(path, kFileKinds, area);
    bool found = false;
    // The mask keeps directories out; the check makes sure of it.
    while (error == 0 && !found) {
        found = (area.entry.attribute & (platform::kAttrDirectory | platform::kAttrVolume)) == 0;
        if (!found) error = platform::find_next(area);
    }
    platform::find_end(area);
    return found ? kFileFound : kFileMissing;
}

int16_t find_first_cstring(const char* path, uint16_t mask, platform::FindArea& area) {
    trace_entry("A0003:0090");
    int error = platform::find_first(path == nullptr ? "" : path, mask, area);
    return static_cast<int16_t>(-error);
}

int16_t end_search(platform::FindArea& area) {
    trace_entry("A0003:0092");
    platform::find_end(area);
    return 0;
}

uint8_t probe_file(const char* path, uint16_t* attribute) {
    trace_entry("A0003:0036");
    // The host has no volume labels, so the label-only search that would come first can
    // never find anything: one search admitting every kind of entry decides. The name itself
    // comes first; the folder is read only when it is not there as written.
    platform::FindEntry exact;
    if (path != nullptr && platform::find_exact(path, kEveryKind, exact)) {
        if (attribute != nullptr) *attribute = exact.attribute;
        return kProbeFound;
    }
    platform::FindArea area;
    int16_t error = find_first_cstring(path, kEveryKind, area);
    uint8_t result = kProbeFailed;
    if (error == 0) {
        if (attribute != nullptr) *attribute = area.entry.attribute;
        result = kProbeFound;
    } else if (error == -platform::kErrNoMoreFiles || error == -platform::kErrFileNotFound) {
        result = kProbeNoEntry;
    }
    end_search(area);
    return result;
}

uint8_t delete_file(std::string_view path, int clear_first) {
    static const char* const kId = "A0002:0235";
    trace_entry(kId);
    if (file_exists(path) == kFileMissing) {
        trace_failure(kId, 0, 1);
        return kDeleteMissing;
    }
    if (clear_first == 1) {
        if (!platform::clear_attributes(path)) {
            trace_failure(kId, 0, 2);
            return kDeleteNotCleared;
        }
    } else {
        // As on DOS, a read-only file is protected from deletion; the host itself would
        // unlink it.
        uint8_t attributes = 0;
        if (platform::get_attributes(path, attributes) &&
            (attributes & platform::kAttrReadOnly) != 0) {
            trace_failure(kId, 0, 3);
            return kDeleteFailed;
        }
    }
    if (!platform::remove_file(path)) {
        trace_failure(kId, 0, 3);
        return kDeleteFailed;
    }
    return kDeleted;
}

}  // namespace tav
