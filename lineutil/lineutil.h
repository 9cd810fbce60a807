// Line removal: the owner objects for buffers and text files, the line filter, temporary file
// names, the current directory and the replacement of one file by another.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/platform.h"

namespace veda1 {

inline constexpr std::size_t kPathBufferSize = platform::kMaxPath + 1;  // 259 characters, zero
inline constexpr std::size_t kLineBufferSize = 8192;  // a line of 8191 bytes and the zero
inline constexpr std::size_t kCopyBlockSize = 8192;

// Owns one block from platform::allocate; released on destruction.
class Buffer {
public:
    Buffer() = default;
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;
    ~Buffer();

    // False when there is no memory or a block is already held.
    bool allocate(std::size_t bytes);
    char* data() const { return block_; }

private:
    char* block_ = nullptr;
};

// A file in the DOS text mode of the C library: reading drops every CR and ends the text at the
// first Ctrl-Z; writing puts a CR before every LF. Closed (and written out) on destruction.
class TextFile {
public:
    enum class Mode { Read, Write /* create or truncate */ };

    TextFile() = default;
    TextFile(const TextFile&) = delete;
    TextFile& operator=(const TextFile&) = delete;
    ~TextFile();

    // False when the file cannot be opened or this holder already has one open. A directory,
    // a FIFO or a device is no text file: it is refused without waiting for it.
    bool open(std::string_view path, Mode mode);
    // Takes over a file that is already open, for writing: it is emptied first. False when
    // it cannot be emptied (it is then closed) or this holder already has one open.
    bool open(platform::File&& file);
    // Writes out what is buffered and hands the file back, still open; false when anything
    // written since opening was lost.
    bool release(platform::File& file);
    bool is_open() const { return file_.is_open(); }
    // Reads one line as fgets does: at most capacity - 1 bytes, up to and including the LF,
    // then a zero. Gives the bytes stored; 0 at the end of the text or after a read error.
    std::size_t read_line(char* line, std::size_t capacity);
    bool write(const char* data, std::size_t size);
    // True once a read or a write has failed.
    bool failed() const { return failed_; }
    // Writes out what is buffered and closes; false when anything written since opening was
    // lost. Nothing happens when no file is open.
    bool close();

private:
    bool fill();
    bool flush();

    platform::File file_;
    Mode mode_ = Mode::Read;
    bool at_end_ = false;
    bool failed_ = false;
    std::size_t position_ = 0;  // reading: next byte of buffer_
    std::size_t length_ = 0;    // bytes held in buffer_
    char buffer_[8192];
};

// The line filter: copies lines from input to output up to the first line that begins with one
// of the keys (byte comparison of the key's length; an empty key matches every line). Gives n
// when that line matched key n (it is dropped), 0 at the end of the input, -1 when a line
// cannot be read or written, -2 when there is no memory for the line buffer or key lengths.
int8_t copy_until_match(TextFile& input, TextFile& output, int8_t count, const char* const* keys);

// Fills buffer (kPathBufferSize bytes) with the full path of a new, empty temporary file in the
// directory named by TMP, else TEMP, else the current directory; file holds it open. The file
// is used through that descriptor from then on: the directory may be one that others can
// write to, and its name may meanwhile hold another file or a link. 0 or -1.
int make_temp_path(char* buffer, platform::File& file);
// Creates the first free name TMXAA.AAA, TMXAA.AAB, ... in directory exclusively, puts its
// full path into buffer and keeps it open in file; the current directory is the same
// afterwards. 0 or -1.
int make_temp_name_in(std::string_view directory, char* buffer, platform::File& file);
// The current directory into buffer (kPathBufferSize bytes). 0 or -1.
int get_current_directory(char* buffer);
// Makes path the current directory. 0 or -1.
int change_directory(std::string_view path);

// Puts the bytes of source (open, read from its start) in place of target: a new file in the
// target's folder, flushed to disk and renamed over it, keeping its permissions; a target that
// is a link keeps being one, and the file it leads to is replaced. Where the target's folder
// takes no new file, or the target has more than one link, the target itself is rewritten
// and flushed instead (platform::replace_way). A read-only target is refused. Then closes source
// and deletes it (source_path, while it still names it). 0 also when only the deletion failed; -1
// otherwise, with the target as it was.
int replace_file(platform::File& source, const char* source_path, const char* target);
// Clears the attributes of the file id and deletes it, as long as path still names it (a link
// or another file in its place is left alone): 0, -1 not deleted, -2 attributes not cleared,
// -3 no such file.
int delete_file(const char* path, const platform::FileId& id);

}  // namespace veda1
