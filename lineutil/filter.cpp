// The owner objects and the line filter.
#include <algorithm>
#include <cstring>

#include "lineutil/lineutil.h"

namespace veda1 {

namespace {
constexpr char kCR = 0x0D;
constexpr char kLF = 0x0A;
constexpr char kCtrlZ = 0x1A;
}  // namespace

Buffer::~Buffer() { platform::release(block_); }

bool Buffer::allocate(std::size_t bytes) {
    if (block_ != nullptr) return false;
    block_ = static_cast<char*>(platform::allocate(bytes));
    return block_ != nullptr;
}

TextFile::~TextFile() { close(); }

bool TextFile::open(std::string_view path, Mode mode) {
    if (file_.is_open()) return false;
    // The host opens a directory for reading, which the DOS C library never does: it is a bad
    // path, not a text whose reading fails. So is a FIFO or a device, which could block.
    uint8_t attribute;
    if (mode == Mode::Read && platform::get_attributes(path, attribute) &&
        (attribute & (platform::kAttrDirectory | platform::kAttrSystem)) != 0)
        return false;
    const auto host_mode =
        mode == Mode::Read ? platform::File::Mode::Read : platform::File::Mode::Write;
    if (!file_.open(path, host_mode)) return false;
    mode_ = mode;
    at_end_ = false;
    failed_ = false;
    position_ = 0;
    length_ = 0;
    return true;
}

bool TextFile::open(platform::File&& file) {
    if (file_.is_open()) return false;
    platform::File taken = std::move(file);
    if (!taken.truncate()) return false;
    file_ = std::move(taken);
    mode_ = Mode::Write;
    at_end_ = false;
    failed_ = false;
    position_ = 0;
    length_ = 0;
    return true;
}

bool TextFile::release(platform::File& file) {
    const bool kept = mode_ != Mode::Write || flush();
    file = std::move(file_);
    return kept;
}

bool TextFile::fill() {
    if (at_end_ || failed_ || !file_.is_open()) return false;
    const long got = file_.read(buffer_, sizeof buffer_);
    if (got < 0) failed_ = true;
    if (got <= 0) {
        at_end_ = true;
        return false;
    }
    position_ = 0;
    length_ = static_cast<std::size_t>(got);
    return true;
}

std::size_t TextFile::read_line(char* line, std::size_t capacity) {
    if (capacity == 0) return 0;
    std::size_t stored = 0;
    while (stored + 1 < capacity) {
        if (position_ == length_ && !fill()) break;
        const char c = buffer_[position_++];
        if (c == kCR) continue;
        if (c == kCtrlZ) {
            // Nothing after the first Ctrl-Z belongs to the text.
            at_end_ = true;
            position_ = length_;
            break;
        }
        line[stored++] = c;
        if (c == kLF) break;
    }
    line[stored] = 0;
    return stored;
}

bool TextFile::flush() {
    if (length_ == 0) return !failed_;
    if (!file_.write_all(buffer_, length_)) failed_ = true;
    length_ = 0;
    return !failed_;
}

bool TextFile::write(const char* data, std::size_t size) {
    if (mode_ != Mode::Write || !file_.is_open() || failed_) return false;
    for (std::size_t i = 0; i < size; ++i) {
        // Room for a CR LF pair at any time.
        if (length_ + 2 > sizeof buffer_ && !flush()) return false;
        if (data[i] == kLF) buffer_[length_++] = kCR;
        buffer_[length_++] = data[i];
    }
    return true;
}

bool TextFile::close() {
    if (!file_.is_open()) return true;
    bool kept = true;
    if (mode_ == Mode::Write) kept = flush();
    if (!file_.close() && mode_ == Mode::Write) kept = false;
    return kept;
}

int8_t copy_until_match(TextFile& input, TextFile& output, int8_t count, const char* const* keys) {
    Buffer line;
    Buffer lengths;
    const std::size_t key_count = count > 0 ? static_cast<std::size_t>(count) : 0;
    if (!line.allocate(kLineBufferSize)) return -2;
    if (key_count > 0 && !lengths.allocate(key_count * sizeof(uint16_t))) return -2;

    auto* length = reinterpret_cast<uint16_t*>(lengths.data());
    for (std::size_t i = 0; i < key_count; ++i) {
        // A key longer than any line can never match; 0xFFFF keeps it that way.
        length[i] = static_cast<uint16_t>(std::min<std::size_t>(std::strlen(keys[i]), 0xFFFF));
    }

    for (;;) {
        const std::size_t size = input.read_line(line.data(), kLineBufferSize);
        // A read error is not the end of the text: the rest of it would be lost.
        if (size == 0) return input.failed() ? -1 : 0;
        for (std::size_t i = 0; i < key_count; ++i) {
            if (size >= length[i] && std::memcmp(line.data(), keys[i], length[i]) == 0)
                return static_cast<int8_t>(i + 1);
        }
        if (!output.write(line.data(), size)) return -1;
    }
}

}  // namespace veda1
