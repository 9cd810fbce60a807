// DOS find-first/find-next over a host directory, with DOS name matching on long names.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "platform/internal.h"
#include "platform/platform.h"

namespace platform {

struct FindSearch {
    DIR* dir = nullptr;
    std::string name_pattern;  // cp932
    uint16_t mask = 0;
    bool with_unnameable = false;
    std::string host_pattern;  // name_pattern in the host's form, for unnameable names
    FindDetail detail = FindDetail::Full;
    // KindOnly: whether the kinds that the listing tells are taken without a stat. Decided by
    // the first candidate's stat: a directory that can be read but not searched lets no
    // entry be looked at, and then every candidate is looked at (and left out) as always.
    enum class Listing : uint8_t { Untested, Trusted, Untrusted } listing = Listing::Untested;
    ~FindSearch() {
        if (dir != nullptr) closedir(dir);
    }
};

namespace detail {

bool hidden_name(std::string_view name) {
    return !name.empty() && name.front() == '.' && name != "." && name != "..";
}

uint8_t attribute_of(const struct stat& st, std::string_view name) {
    uint8_t attribute = 0;
    if (S_ISDIR(st.st_mode)) attribute |= kAttrDirectory;
    if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) attribute |= kAttrSystem;
    if ((st.st_mode & S_IWUSR) == 0) attribute |= kAttrReadOnly;
    if (hidden_name(name)) attribute |= kAttrHidden;
    return attribute;
}

}  // namespace detail

FindArea::FindArea(FindArea&& other) noexcept : entry(other.entry), search(other.search) {
    other.search = nullptr;
}

FindArea& FindArea::operator=(FindArea&& other) noexcept {
    if (this != &other) {
        find_end(*this);
        entry = other.entry;
        search = other.search;
        other.search = nullptr;
    }
    return *this;
}

FindArea::~FindArea() { find_end(*this); }

namespace {

char fold(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// How texts are cut into characters: code page 932, or the host's UTF-8.
enum class Units { Cp932, Utf8 };

std::size_t unit_length(std::string_view text, std::size_t at, Units units) {
    const auto c = static_cast<unsigned char>(text[at]);
    if (units == Units::Cp932) return (is_lead_byte(c) && at + 1 < text.size()) ? 2 : 1;
    // A lead byte with its continuation bytes; a stray byte is a unit of its own.
    std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    std::size_t n = 1;
    while (n < length && at + n < text.size() &&
           (static_cast<unsigned char>(text[at + n]) & 0xC0) == 0x80)
        ++n;
    return n;
}

// One field (name or extension): '?' is one unit or the end of the field, '*' the rest.
bool match_field(std::string_view pattern, std::string_view field, Units units) {
    std::size_t j = 0;
    for (std::size_t i = 0; i < pattern.size();) {
        char p = pattern[i];
        if (p == '*') return true;
        std::size_t p_len = unit_length(pattern, i, units);
        if (p == '?' && p_len == 1) {
            if (j < field.size()) j += unit_length(field, j, units);
            ++i;
            continue;
        }
        if (j >= field.size()) return false;
        std::size_t f_len = unit_length(field, j, units);
        if (p_len != f_len) return false;
        if (p_len > 1 ? pattern.substr(i, p_len) != field.substr(j, f_len)
                      : fold(p) != fold(field[j]))
            return false;
        i += p_len;
        j += f_len;
    }
    return j == field.size();
}

// Name and extension at the last dot; "." and ".." are names without an extension.
void split_fields(std::string_view text, std::string_view& name, std::string_view& extension) {
    std::size_t dot = text.rfind('.');  // 0x2E is never a trail byte
    if (text == "." || text == ".." || dot == std::string_view::npos) {
        name = text;
        extension = {};
    } else {
        name = text.substr(0, dot);
        extension = text.substr(dot + 1);
    }
}

void dos_date_time(time_t mtime, uint16_t& date, uint16_t& time_of_day) {
    struct tm local {};
    if (localtime_r(&mtime, &local) == nullptr || local.tm_year < 80) {
        date = (1 << 5) | 1;  // 1980-01-01, the first DOS date
        time_of_day = 0;
        return;
    }
    if (local.tm_year > 207) {
        date = static_cast<uint16_t>((127 << 9) | (12 << 5) | 31);  // 2107-12-31 23:59:58
        time_of_day = static_cast<uint16_t>((23 << 11) | (59 << 5) | 29);
        return;
    }
    date = static_cast<uint16_t>(((local.tm_year - 80) << 9) | ((local.tm_mon + 1) << 5) |
                                 local.tm_mday);
    time_of_day =
        static_cast<uint16_t>((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
}

constexpr uint8_t kRestricted = kAttrHidden | kAttrSystem | kAttrDirectory;

// What a link names, or the link itself when that is gone; false when the entry is gone.
bool look_at(int dir_fd, const char* host_name, struct stat& st) {
    return fstatat(dir_fd, host_name, &st, 0) == 0 ||
           fstatat(dir_fd, host_name, &st, AT_SYMLINK_NOFOLLOW) == 0;
}

// Only name and attribute are set; false when the attribute does not pass the mask.
bool take_entry(uint8_t attribute, const std::string& name, uint16_t mask, FindEntry& entry) {
    if ((attribute & kRestricted & ~mask) != 0) return false;
    entry.attribute = attribute;
    entry.time = entry.date = 0;
    entry.size = 0;
    entry.unnameable = Unnameable::No;
    std::memcpy(entry.name, name.data(), name.size());
    entry.name[name.size()] = 0;
    return true;
}

// The attribute that the listing's kind of an entry gives, without the read-only bit; false
// for a link or a kind the listing does not tell, which only a stat can.
bool attribute_from_listing(unsigned char kind, std::string_view name, uint8_t& attribute) {
    switch (kind) {
        case DT_REG:
            attribute = 0;
            break;
        case DT_DIR:
            attribute = kAttrDirectory;
            break;
        case DT_FIFO:
        case DT_CHR:
        case DT_BLK:
        case DT_SOCK:
            attribute = kAttrSystem;
            break;
        default:
            return false;
    }
    if (detail::hidden_name(name)) attribute |= kAttrHidden;
    return true;
}

// The entry of name in the directory open as dir_fd, when it exists and passes the mask.
bool read_entry(int dir_fd, const char* host_name, const std::string& name, uint16_t mask,
                FindEntry& entry) {
    struct stat st {};
    if (!look_at(dir_fd, host_name, st)) return false;  // gone since it was read
    uint8_t attribute = detail::attribute_of(st, name);
    if ((attribute & kRestricted & ~mask) != 0) return false;
    entry = FindEntry{};
    entry.attribute = attribute;
    dos_date_time(st.st_mtime, entry.date, entry.time);
    if (!S_ISDIR(st.st_mode))
        entry.size = static_cast<uint32_t>(
            std::min<unsigned long long>(static_cast<unsigned long long>(st.st_size), 0xFFFFFFFFu));
    std::memcpy(entry.name, name.data(), name.size());
    return true;
}

bool match_names(std::string_view pattern, std::string_view name, Units units) {
    std::string_view p_name, p_ext, n_name, n_ext;
    split_fields(pattern, p_name, p_ext);
    split_fields(name, n_name, n_ext);
    return match_field(p_name, n_name, units) && match_field(p_ext, n_ext, units);
}

// Why a host name has no name of the system (No when it has one, into name).
Unnameable name_of(const char* host_name, std::string& name) {
    if (detail::host_name_to_cp932(host_name, name) && name.size() <= kMaxName)
        return Unnameable::No;
    if (std::strchr(host_name, '\\') != nullptr) return Unnameable::HoldsBackslash;
    return Unnameable::NoCp932Form;
}

// A matching candidate of a KindOnly search: true when taken into entry.
bool read_kind_only(FindSearch& search, const dirent& d, const std::string& name,
                    FindEntry& entry) {
    using Listing = FindSearch::Listing;
    uint8_t attribute = 0;
    if (search.listing == Listing::Trusted && attribute_from_listing(d.d_type, name, attribute))
        return take_entry(attribute, name, search.mask, entry);
    struct stat st {};
    if (!look_at(dirfd(search.dir), d.d_name, st)) {
        if (search.listing == Listing::Untested) search.listing = Listing::Untrusted;
        return false;
    }
    if (search.listing == Listing::Untested) search.listing = Listing::Trusted;
    return take_entry(static_cast<uint8_t>(detail::attribute_of(st, name) & ~kAttrReadOnly), name,
                      search.mask, entry);
}

// Reads on to the next entry that matches and passes the mask; false at the end.
bool next_entry(FindSearch& search, FindEntry& entry) {
    std::string name;
    while (dirent* d = readdir(search.dir)) {
        const Unnameable why = name_of(d->d_name, name);
        if (why == Unnameable::No) {
            if (!match_names(search.name_pattern, name, Units::Cp932)) continue;
            if (search.detail == FindDetail::KindOnly) {
                if (read_kind_only(search, *d, name, entry)) return true;
                continue;
            }
            if (read_entry(dirfd(search.dir), d->d_name, name, search.mask, entry)) return true;
            continue;
        }
        if (!search.with_unnameable || !match_names(search.host_pattern, d->d_name, Units::Utf8))
            continue;
        if (read_entry(dirfd(search.dir), d->d_name, d->d_name, search.mask, entry)) {
            entry.unnameable = why;
            return true;
        }
    }
    return false;
}

// The directory part of a search pattern ("." when there is none) and its last component.
void split_pattern(std::string_view pattern, std::string_view& directory, std::string_view& name) {
    std::size_t separator = detail::last_separator(pattern);
    directory = separator == std::string_view::npos ? std::string_view(".")
                                                    : pattern.substr(0, separator + 1);
    name = separator == std::string_view::npos ? pattern : pattern.substr(separator + 1);
}

// The directory of a search, opened as the search opens it.
int open_directory(std::string_view directory) {
    std::string host;
    if (!host_path(directory, host)) return -1;
    return open(host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

}  // namespace

bool dos_match(std::string_view pattern, std::string_view name) {
    return match_names(pattern, name, Units::Cp932);
}

int find_first(std::string_view pattern, uint16_t mask, FindArea& area, bool with_unnameable,
               FindDetail detail) {
    find_end(area);
    if (has_drive(pattern)) return kErrInvalidDrive;
    std::string_view directory, name;
    split_pattern(pattern, directory, name);
    int fd = open_directory(directory);
    if (fd < 0) return kErrPathNotFound;
    DIR* dir = fdopendir(fd);
    if (dir == nullptr) {
        close(fd);
        return kErrPathNotFound;
    }
    auto* search = new (std::nothrow) FindSearch;
    if (search == nullptr) {
        closedir(dir);
        return 8;  // DOS: not enough memory
    }
    search->dir = dir;
    search->name_pattern.assign(name);
    search->mask = mask;
    search->detail = detail;
    // A pattern without a host form matches no unnameable name.
    search->with_unnameable = with_unnameable && cp932_to_utf8(name, search->host_pattern);
    area.search = search;
    return find_next(area);
}

bool find_exact(std::string_view path, uint16_t mask, FindEntry& entry) {
    if (has_drive(path)) return false;
    std::string_view directory, name;
    split_pattern(path, directory, name);
    if (name.empty() || name.size() > kMaxName || name.find_first_of("*?") != name.npos)
        return false;
    std::string host_name, back;
    // Only a name the search could deliver: one whose host form reads back the same.
    if (!host_path(name, host_name) || host_name.find('/') != std::string::npos ||
        !detail::host_name_to_cp932(host_name, back) || back != name)
        return false;
    const int fd = open_directory(directory);
    if (fd < 0) return false;
    const bool found = read_entry(fd, host_name.c_str(), back, mask, entry);
    close(fd);
    return found;
}

int find_next(FindArea& area) {
    if (area.search == nullptr) return kErrNoMoreFiles;
    if (next_entry(*area.search, area.entry)) return 0;
    find_end(area);  // nothing more to read: the directory is released at once
    return kErrNoMoreFiles;
}

void find_end(FindArea& area) {
    delete area.search;
    area.search = nullptr;
}

}  // namespace platform
