// The host layer: DOS-style services over POSIX for both deliverables.
// Texts given to and taken from this layer are code page 932 unless a name says utf8;
// paths may use '\' or '/' (a '\' that is the trail byte of a double-byte character is none).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// ---------------------------------------------------------------- code page 932
// 0x81-0x9F, 0xE0-0xFC; inline: the walk asks it for every byte of every name.
inline bool is_lead_byte(unsigned char c) {
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}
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
// The same directory as a code page 932 path that names it: its own name when that has a
// code page 932 form, else "/proc/self/fd/N/" over a descriptor of it that stays open (and
// close-on-exec) for the life of the process.
bool program_directory_form(std::string& out);

// ------------------------------------------------------------- find services
// DOS attribute bits.
inline constexpr uint8_t kAttrReadOnly = 0x01, kAttrHidden = 0x02, kAttrSystem = 0x04,
                         kAttrVolume = 0x08, kAttrDirectory = 0x10, kAttrArchive = 0x20;
// DOS error codes reported by the find services and file operations.
inline constexpr int kErrFileNotFound = 2, kErrPathNotFound = 3, kErrAccessDenied = 5,
                     kErrInvalidDrive = 15, kErrNoMoreFiles = 18;

// Why a host name cannot be delivered as a name of the system.
enum class Unnameable : uint8_t {
    No = 0,
    NoCp932Form = 1,    // the name has no code page 932 form
    HoldsBackslash = 2  // the system would read its backslash as a separator
};

struct FindEntry {
    uint8_t attribute = 0;
    uint16_t time = 0;             // DOS packed last-write time
    uint16_t date = 0;             // DOS packed last-write date
    uint32_t size = 0;             // clamped to 32 bits
    char name[kMaxName + 1] = {};  // code page 932; the host's own bytes when unnameable
    Unnameable unnameable = Unnameable::No;
};

struct FindSearch;  // continuation data of a search in progress

// A search in progress and the entry it delivered last. The area owns its search alone:
// it can be moved, never copied, and ends the search when it is destroyed.
struct FindArea {
    FindEntry entry;
    FindSearch* search = nullptr;

    FindArea() = default;
    FindArea(const FindArea&) = delete;
    FindArea& operator=(const FindArea&) = delete;
    FindArea(FindArea&& other) noexcept;
    FindArea& operator=(FindArea&& other) noexcept;
    ~FindArea();
};

// DOS matching on long names: each side split at its last dot into name and extension;
// in each field '?' is one character or the end of the field, '*' the rest of the field,
// other characters compare without ASCII case. Double-byte characters are one unit.
bool dos_match(std::string_view pattern, std::string_view name);

// Starts a search for pattern (a path whose last component may hold * and ?). Ordinary
// entries are always candidates; H, S, D only when mask has that bit; no volume labels.
// "." and ".." are delivered like other directories. Names without a cp932 form are
// skipped, unless with_unnameable asks for them: then such a name that matches (compared in
// its host form, UTF-8 characters as units) and passes the mask is delivered too, with its
// host bytes in entry.name and the reason in entry.unnameable. Gives 0 with area.entry filled,
// or a DOS error: 18 nothing matches, 3 the directory cannot be read, 15 a drive letter.
// detail KindOnly: for a caller that needs the names and the mask's choice alone. The kind of
// an entry that the directory listing tells (a file, a directory, a special file) is taken
// from it without a stat; entry.attribute then never has the read-only bit, and time, date
// and size are 0. Links and entries of an unknown kind are looked at as always, and so are
// unnameable names. Which entries are delivered does not change.
enum class FindDetail : uint8_t { Full, KindOnly };
int find_first(std::string_view pattern, uint16_t mask, FindArea& area,
               bool with_unnameable = false, FindDetail detail = FindDetail::Full);
int find_next(FindArea& area);  // 0, or 18 when nothing more matches
void find_end(FindArea& area);  // releases the search; safe to call twice
// The first entry a search for path would deliver when path's last component holds no
// wildcard and that very name exists and passes the mask: looked up directly, without reading
// the directory. False otherwise (a name that exists only in another case, a name with a
// trailing dot, a directory that cannot be read, ...): then only find_first can tell. Where
// several names differ only in ASCII case, it is the one spelt as asked.
bool find_exact(std::string_view path, uint16_t mask, FindEntry& entry);

// ------------------------------------------------------------------ files
// Attributes of an existing entry (bits above); false when it does not exist.
bool get_attributes(std::string_view path, uint8_t& attribute);
// Clearing gives the owner write permission; other bits cannot be cleared (success). This
// follows a link to the program's own file; a file that others could swap is cleared through
// its descriptor instead (File::clear_attributes).
bool clear_attributes(std::string_view path);
bool remove_file(std::string_view path);  // a link is removed itself, never what it names

// Which file a descriptor or a name holds: its device and inode.
struct FileId {
    uint64_t device = 0;
    uint64_t inode = 0;
    bool operator==(const FileId&) const = default;
};
// What tells one content of a file from another without reading it: which file it is, its
// size and the times of its last change.
struct FileStamp {
    FileId id;
    uint64_t size = 0;
    int64_t modified_ns = 0, changed_ns = 0;
    bool operator==(const FileStamp&) const = default;
};
// Removes path only while it still names the file id (a link or another file put in its
// place stays). False when it is gone, is another file, or cannot be removed.
bool remove_file_if_same(std::string_view path, const FileId& id);
// Clears the attributes of path only while it still names the file id, without following a
// link; false when it names anything else.
bool clear_attributes_if_same(std::string_view path, const FileId& id);
bool rename_file(std::string_view from, std::string_view to);

// How open_own_file treats the content of an existing file: kept, with writes at the end,
// or emptied once the file passed the checks.
enum class OwnContent { Append, Replace };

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

    // CreateNew: O_EXCL|O_NOFOLLOW, 0600. Opening never blocks on a FIFO or a device:
    // such a file opens, but reading or writing it may then fail at once.
    bool open(std::string_view path, Mode mode);
    bool is_open() const { return fd_ >= 0; }
    // The file that the descriptor holds; false when it cannot be told.
    bool identity(FileId& id) const;
    bool stamp(FileStamp& stamp) const;
    // True when the descriptor holds a directory, or a regular file (bytes: its length).
    bool is_directory() const;
    bool is_regular_file(uint64_t* bytes = nullptr) const;
    // Empties the file and goes back to its start.
    bool truncate();
    // Bytes read (0 at the end), or -1 on failure.
    long read(void* buffer, std::size_t size);
    bool write_all(const void* data, std::size_t size);
    bool seek(uint64_t offset);
    bool size(uint64_t& bytes) const;
    bool sync();
    bool close();  // false when closing failed; the descriptor is released either way

    // Reads at offset without moving the position: bytes read, -1 on failure.
    long read_at(uint64_t offset, void* buffer, std::size_t size);
    // Cuts the file at bytes (the position stays).
    bool truncate_to(uint64_t bytes);
    // An exclusive advisory lock on the whole file (flock), which every writer of the file
    // takes around its changes. Waits at most wait_ms for another holder: a process that
    // keeps it for longer must not stop the caller. False when it was not taken (errno
    // EWOULDBLOCK: another holds it).
    bool lock(int wait_ms);
    void unlock();
    // Owner and link count of the file the descriptor holds.
    struct Status {
        FileId id;
        uint64_t bytes = 0;
        unsigned owner = 0;
        uint64_t links = 0;
        bool regular = false;
    };
    bool status(Status& st) const;

private:
    friend class Replacement;
    friend bool open_own_file(const std::string&, OwnContent, File&, std::string&);
    friend bool open_regular_file(const std::string&, File&);
    int fd_ = -1;
};

// A whole new content for a file: written to a new file in the same folder, flushed to disk
// and renamed over the old one, so a crash leaves the old or the new file, never a torn one.
// Where path is a symbolic link, the file it leads to is replaced and the link stays. The new
// file keeps the old one's permissions (and owner, where that can be given). Destroying a
// replacement that was not committed removes the new file and leaves the old one.
class Replacement {
public:
    enum class Check { None, Writable };
    Replacement() = default;
    Replacement(const Replacement&) = delete;
    Replacement& operator=(const Replacement&) = delete;
    ~Replacement();

    // Creates the new file. With Check::Writable an existing file that is read-only (the R
    // attribute) or that this user may not write is refused, as opening it for writing would
    // be on DOS, also when running as root. False when it cannot be started.
    bool begin(std::string_view path, Check check = Check::None);
    bool write_all(const void* data, std::size_t size);
    bool sync();  // the new content on disk
    // Closes the new file and renames it over the old one; false leaves the old one in place.
    bool commit();
    // Removes the new file; the old one stays. Nothing happens when nothing was begun.
    void abandon();

private:
    File file_;
    std::string temporary_;  // host name of the new file
    std::string target_;     // host name of the file it replaces (links followed)
    bool adjust_mode_ = false;
    bool adjust_owner_ = false;
    unsigned mode_ = 0;
    unsigned owner_ = 0, group_ = 0;
    FileId id_;
};

// The stamp of the file path names now; false when there is none (also for the files that
// keep_whole_files_in_memory holds).
bool file_stamp(std::string_view path, FileStamp& stamp);

// ------------------------------------------------- files and folders of the user's own
// These take host paths (UTF-8, '/' separators): the files TAV keeps beside its settings.

// Opens host_path for writing when it is, or is made as (mode 0644), a regular file owned by
// this user with a single link. A link is never followed and opening never blocks: a link,
// a FIFO, a device, another user's file or a hard-linked one is refused untouched, with the
// reason in why.
bool open_own_file(const std::string& host_path, OwnContent how, File& file, std::string& why);
// Creates host_path anew for writing (O_EXCL, never through a link, mode 0600,
// close-on-exec): its descriptor, or -1.
int create_private_file(const std::string& host_path);
void close_descriptor(int fd);
// Opens host_path for reading when it is a regular file (links followed), without blocking
// on a FIFO or a device.
bool open_regular_file(const std::string& host_path, File& file);
// True while host_path itself (not what a link names) is the file id.
bool names_file(const std::string& host_path, const FileId& id);
// The status of what host_path itself names (a link is not followed); false when nothing.
bool name_status(const std::string& host_path, File::Status& st);
// Removes host_path only while it names the file id itself (never what a link names).
bool remove_host_if_same(const std::string& host_path, const FileId& id);
// Renames host paths; an existing target is replaced. False with errno set otherwise.
bool rename_host(const std::string& from, const std::string& to);

// What keeps a folder from being the user's alone.
enum class FolderProblem {
    None,
    Unreadable,      // missing, or its status cannot be read (errno says why)
    Link,            // a symbolic link
    NoFolder,        // something else than a directory
    OtherOwner,      // another user's
    OthersMayWrite,  // group or others have write permission
    NotPrivate,      // (exact 0700 asked) group or others have any permission
};
// In English, for a line on standard error.
const char* folder_problem_text(FolderProblem problem);
// A folder of the user's alone: a directory (never a link) owned by this user, without a
// write bit for group or others; with exact_0700 its mode must be 0700.
FolderProblem check_own_folder(const std::string& host_path, bool exact_0700);
// Creates host_path with mode 0700 when it is missing, then checks it as above (Unreadable
// when it could not be made).
FolderProblem make_own_folder(const std::string& host_path, bool exact_0700);
// Creates host_path with mode 0700 when it is missing; true when it is a folder then (an
// existing one is taken as it is, links followed: for the folders above one's own).
bool make_folder(const std::string& host_path);

// How a whole new content reaches an existing file. Rename: a Replacement (a new file beside
// it, renamed over it), which a crash never tears. InPlace: the file itself is rewritten and
// flushed, where a replacement would not keep it as it is: its folder takes no new file
// (the user may write the file but not the folder), or it has more than one link (a new file
// would part it from its other names). A symbolic link is followed to its file first. A
// path that does not exist or is no regular file gives Rename (whose checks refuse it).
enum class ReplaceWay { Rename, InPlace };
ReplaceWay replace_way(std::string_view path);

// Replaces path atomically (a Replacement of the whole content).
bool write_file_atomic(std::string_view path, std::string_view content);
// Whole content of a regular file; false when it cannot be read or is no regular file.
// stamp, when given, receives the stamp of the file read (taken before the reading: a change
// meanwhile gives a later stamp than this one), or is reset when there is none.
bool read_file(std::string_view path, std::string& content,
               std::optional<FileStamp>* stamp = nullptr);

// A seam for fuzzing, never used by the program: once called, the whole-file operations
// (read_file, write_file_atomic) and get_attributes on paths in folder work on texts held in
// memory instead of the disk (a path there exists once it was written). Every input of a
// fuzz target then costs no file system calls at all.
void keep_whole_files_in_memory(std::string_view folder);

// ------------------------------------------------------------ program start
// Splits an argument text at runs of blanks and tabs; a double-quoted run is one argument
// without its quotes, "" inside it is one literal quote.
std::vector<std::string> split_arguments(std::string_view text);
// The inverse for one argument: quoted when it holds a blank, a tab or a double quote.
std::string quote_argument(std::string_view argument);
// The host file that start_program runs for program: a name with a folder in its host form,
// a name without one looked up in the folders of PATH only, as a POSIX shell does (a program
// in the current folder is named ./name). An existing file that cannot be run is still given
// when nothing better is found, so the start says why it failed. False (executable empty)
// when the name has no host form or a bare name is in no folder of PATH.
bool program_executable(std::string_view program, std::string& executable);
// True for a program named without a folder (looked up in PATH).
bool program_in_path(std::string_view program);
// Starts the program named by the first program_length bytes of launch_text, with the rest
// split into arguments; no shell, no wait, standard input empty (/dev/null). >= 32 started (the
// process id, at least 32); below 32 an error: 2 not found, 3 path not found, 5 access denied, 8 no
// memory or process slots, 11 not an executable, 31 anything else. record_child false: the id is
// not kept, so reap_children never reaps this program (its caller must). process_id, when given,
// receives the started program's id (0 when none was started).
// options: where the program's standard output and error go, and whether it leads a process
// group of its own; nullptr as always.
struct StartOptions {
    int output_fd = -1;  // both streams to this descriptor; -1 the caller's own
    bool own_process_group = false;
};
int32_t start_program(std::string_view launch_text, std::size_t program_length,
                      bool record_child = true, int32_t* process_id = nullptr,
                      const StartOptions* options = nullptr);
// Reaps the started programs that have ended (never waits, never reaps other children).
void reap_children();
std::size_t unreaped_children();
// For a host program whose only children are the programs it starts: the system reaps every
// child as it ends, so none is left as a zombie between two launches or after the last.
bool reap_children_automatically();

// ------------------------------------------------------- watching started programs
// For a host that reaps the programs it started itself, by id. Each call passes the fault
// seam (FaultPoint::Child).
struct ChildStatus {
    bool known = true;     // false: the end cannot be told (reaped by someone else, a failure)
    int exit_status = -1;  // when it exited
    int signal = 0;        // the signal that ended it, 0 when none
};
// Reaps pid if it has ended, never waiting: true when it is gone (end says how it ended),
// false while it runs.
bool reap_child(int pid, ChildStatus& end);
// The id of a child that has ended and waits to be reaped (it is not reaped), 0 when none,
// -1 when it cannot be told.
int ended_child();
// Sends signal_number to the process group pgid; false when nothing of it is left.
bool signal_group(int pgid, int signal_number);
// True while a process of group pgid still exists.
bool group_alive(int pgid);
// A non-blocking, close-on-exec pipe whose write end a signal handler may write to.
bool make_wake_pipe(int fds[2]);
// Blocks until fd is readable, timeout_ms has passed or a signal came.
void wait_readable(int fd, int timeout_ms);

// -------------------------------------------------------------------- clock
double monotonic_seconds();
void sleep_milliseconds(int ms);
// Sleeps until the monotonic clock reads at least when (seconds, as monotonic_seconds).
void sleep_until(double when);

// ------------------------------------------------------------ folder events
// What happens in watched folders (host names, no code page conversion). Files only: events
// of subfolders are not given.
struct FolderEvent {
    enum Kind : uint8_t {
        Written,     // a writer closed the file
        MovedIn,     // moved or renamed into the folder: complete at once
        Created,     // created; may still be written
        Modified,    // written to; may still be written
        Removed,     // deleted or moved away
        FolderGone,  // the folder itself was deleted, moved or unmounted (name empty)
        Overflow     // events were lost: every watched folder must be listed again
    };
    int watch = -1;  // the folder's id from watch(); -1 for Overflow
    Kind kind = Created;
    std::string name;
};

class FolderEvents {
public:
    FolderEvents() = default;
    FolderEvents(const FolderEvents&) = delete;
    FolderEvents& operator=(const FolderEvents&) = delete;
    ~FolderEvents();

    bool open();  // a non-blocking, close-on-exec descriptor
    void close();
    int descriptor() const { return fd_; }
    // Starts watching a folder (never through a link); its id, or -1 with error set
    // (ENOSPC: the user's limit of watches, fs.inotify.max_user_watches, is reached).
    int watch(std::string_view host_folder, int& error);
    void unwatch(int id);
    // Adds what is pending, without blocking; false when the descriptor failed.
    bool read(std::vector<FolderEvent>& events);

private:
    int fd_ = -1;
};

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
    Chdir = 12,
    Truncate = 13,
    Lock = 14,        // advisory locks
    Socket = 15,      // local sockets: made, bound, connected, accepted
    MakeFolder = 16,  // folders made, and their status read
    FolderSync = 17,  // a folder synced after an entry of it was renamed
    Child = 21,       // children of the host: reaped, asked about, signalled; wake-up pipes
};
bool fault(FaultPoint point);  // true: the operation must fail now

// ------------------------------------------------------------ local sockets
// Stream sockets on a path, close-on-exec and non-blocking. Each step passes the fault seam.
// A socket bound at path (a stale socket there is removed first), mode 0600, listening;
// -1 with why otherwise.
int listen_local(const std::string& path, std::string& why);
// The next waiting connection, or -1 (errno: EAGAIN when none waits).
int accept_local(int listener);
// A connection to path within timeout_ms, or -1.
int connect_local(const std::string& path, int timeout_ms);

// Allocation through the fault seam; nullptr on failure. Release with release().
void* allocate(std::size_t bytes);
void release(void* block);

}  // namespace platform

extern "C" int tav_fault_hook(int point) __attribute__((weak));
