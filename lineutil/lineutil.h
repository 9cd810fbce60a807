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

    // False when the file cannot be opened or this holder already has one open.
    bool open(std::string_view path, Mode mode);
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
// directory named by TMP, else TEMP, else the current directory. 0 or -1.
int make_temp_path(char* buffer);
// Creates the first free name TMXAA.AAA, TMXAA.AAB, ... in directory exclusively and puts its
// full path into buffer; the current directory is the same afterwards. 0 or -1.
int make_temp_name_in(std::string_view directory, char* buffer);
// The current directory into buffer (kPathBufferSize bytes). 0 or -1.
int get_current_directory(char* buffer);
// Makes path the current directory. 0 or -1.
int change_directory(std::string_view path);

// Copies the bytes of source over target (which keeps its directory entry), then deletes source.
// 0 also when only the deletion failed; -1 otherwise.
int replace_file(const char* source, const char* target);
// Clears the file's attributes and deletes it: 0, -1 not deleted, -2 attributes not cleared,
// -3 no such file.
int delete_file(const char* path);

}  // namespace veda1
