// The host layer: DOS-style services over POSIX for both deliverables.
// Texts given to and taken from this layer are code page 932 unless a name says utf8;
// paths may use '\' or '/' (a '\' that is the trail byte of a double-byte character is none).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// ---------------------------------------------------------------- code page 932
bool is_lead_byte(unsigned char c);  // 0x81-0x9F, 0xE0-0xFC
bool cp932_to_utf8(std::string_view cp932, std::string& utf8);
bool utf8_to_cp932(std::string_view utf8, std::string& cp932);
// A text of the system written in the UTF-8 source, as code page 932 (literals always convert).
std::string cp932(std::string_view utf8_literal);
// For display and host calls: UTF-8 of a code page 932 text (invalid bytes become U+FFFD).
std::string utf8(std::string_view cp932_text);

// --------------------------------------------------------------------- paths
inline constexpr std::size_t kMaxPath = 259;  // characters; buffers hold 260 bytes
inline constexpr std::size_t kMaxName = 255;  // one file name

// True when the path begins with a letter and a colon: a drive that does not exist here.
bool has_drive(std::string_view path);
// The path as the host names it: UTF-8, '\' turned into '/'. False when it names a drive
// or has no UTF-8 form.
bool host_path(std::string_view path, std::string& utf8);
// Absolute form ('/' separators, "." and ".." resolved, relative to the current directory).
// False when it names a drive, the current directory cannot be read, or it exceeds max_len.
bool absolute_path(std::string_view path, std::string& out, std::size_t max_len = kMaxPath);
// Current directory of the process; false when it cannot be read or has no cp932 form.
bool current_directory(std::string& out);
bool change_directory(std::string_view path);
// Environment value; false when the variable is not set.
bool get_environment(const char* name, std::string& value);
// Directory of the running program (from /proc/self/exe), ending with '/'.
bool program_directory(std::string& out);

// ------------------------------------------------------------- find services
// DOS attribute bits.
inline constexpr uint8_t kAttrReadOnly = 0x01, kAttrHidden = 0x02, kAttrSystem = 0x04,
                         kAttrVolume = 0x08, kAttrDirectory = 0x10, kAttrArchive = 0x20;
// DOS error codes reported by the find services and file operations.
inline constexpr int kErrFileNotFound = 2, kErrPathNotFound = 3, kErrAccessDenied = 5,
                     kErrInvalidDrive = 15, kErrNoMoreFiles = 18;

struct FindEntry {
    uint8_t attribute = 0;
    uint16_t time = 0;  // DOS packed last-write time
    uint16_t date = 0;  // DOS packed last-write date
    uint32_t size = 0;  // clamped to 32 bits
    char name[kMaxName + 1] = {};
};

struct FindSearch;  // continuation data of a search in progress

struct FindArea {
    FindEntry entry;
    FindSearch* search = nullptr;
};

// DOS matching on long names: each side split at its last dot into name and extension;
// in each field '?' is one character or the end of the field, '*' the rest of the field,
// other characters compare without ASCII case. Double-byte characters are one unit.
bool dos_match(std::string_view pattern, std::string_view name);

// Starts a search for pattern (a path whose last component may hold * and ?). Ordinary
// entries are always candidates; H, S, D only when mask has that bit; no volume labels.
// "." and ".." are delivered like other directories. Names without a cp932 form are
// skipped. Gives 0 with area.entry filled, or a DOS error: 18 nothing matches,
// 3 the directory cannot be read, 15 a drive letter.
int find_first(std::string_view pattern, uint16_t mask, FindArea& area);
int find_next(FindArea& area);  // 0, or 18 when nothing more matches
void find_end(FindArea& area);  // releases the search; safe to call twice

// ------------------------------------------------------------------ files
// Attributes of an existing entry (bits above); false when it does not exist.
bool get_attributes(std::string_view path, uint8_t& attribute);
// Clearing gives the owner write permission; other bits cannot be cleared (success).
bool clear_attributes(std::string_view path);
bool remove_file(std::string_view path);
bool rename_file(std::string_view from, std::string_view to);

// A file opened close-on-exec; every operation passes the fault seam.
class File {
public:
    enum class Mode { Read, Write /* create or truncate */, ReadWrite /* existing */, CreateNew };
    File() = default;
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    ~File();

    bool open(std::string_view path, Mode mode);  // CreateNew: O_EXCL|O_NOFOLLOW, 0600
    bool is_open() const { return fd_ >= 0; }
    // Bytes read (0 at the end), or -1 on failure.
    long read(void* buffer, std::size_t size);
    bool write_all(const void* data, std::size_t size);
    bool seek(uint64_t offset);
    bool size(uint64_t& bytes) const;
    bool sync();
    bool close();  // false when closing failed; the descriptor is released either way

private:
    int fd_ = -1;
};

// Replaces path atomically: content written beside it, synced, then renamed over it.
bool write_file_atomic(std::string_view path, std::string_view content);
// Whole content of a file; false when it cannot be read.
bool read_file(std::string_view path, std::string& content);

// ------------------------------------------------------------ program start
// Splits an argument text at runs of blanks and tabs; a double-quoted run is one argument
// without its quotes, "" inside it is one literal quote.
std::vector<std::string> split_arguments(std::string_view text);
// The inverse for one argument: quoted when it holds a blank, a tab or a double quote.
std::string quote_argument(std::string_view argument);
// Starts the program named by the first program_length bytes of launch_text, with the rest
// split into arguments; no shell, no wait. >= 32 started (the process id, at least 32);
// below 32 an error: 2 not found, 3 path not found, 5 access denied, 8 no memory or
// process slots, 11 not an executable, 31 anything else. record_child false: the id is not
// kept, so reap_children never reaps this program (its caller must). process_id, when given,
// receives the started program's id (0 when none was started).
int32_t start_program(std::string_view launch_text, std::size_t program_length,
                      bool record_child = true, int32_t* process_id = nullptr);
// Reaps the started programs that have ended (never waits, never reaps other children).
void reap_children();
std::size_t unreaped_children();
// For a host program whose only children are the programs it starts: the system reaps every
// child as it ends, so none is left as a zombie between two launches or after the last.
bool reap_children_automatically();

// -------------------------------------------------------------------- clock
double monotonic_seconds();
void sleep_milliseconds(int ms);

// ------------------------------------------------------------- fault seam
// Tests make single operations fail. The hook is looked up by name (weak), so a test
// program that defines and exports tav_fault_hook controls this layer in every module,
// the shared engine library included.
enum class FaultPoint : int {
    Alloc = 1,
    Open = 2,
    Read = 3,
    Write = 4,
    Close = 5,
    Rename = 6,
    Remove = 7,
    Chmod = 8,
    Spawn = 9,
    Seek = 10,
    Sync = 11,
    Chdir = 12
};
bool fault(FaultPoint point);  // true: the operation must fail now

// Allocation through the fault seam; nullptr on failure. Release with release().
void* allocate(std::size_t bytes);
void release(void* block);

}  // namespace platform

extern "C" int tav_fault_hook(int point) __attribute__((weak));
