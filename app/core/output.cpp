/*
 * Escapes text for display and writes lines to a descriptor in large blocks. LineOutput collects
 * lines in pending_ until they reach 64 KiB or flush is called, and write_out then sends them.
 * error_ governs the rest: once the constructor or a failed write sets it, further text is
 * refused. The destructor flushes too but cannot report the result, so a caller that needs to know
 * calls flush first.
 */
#include "app/core/output.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <cstring>

namespace tav {

namespace {

// Collected text is written once it reaches this size.
constexpr std::size_t kBlockSize = 64 * 1024;

void add_byte_escape(std::string& out, unsigned char c) {
    static const char digits[] = "0123456789abcdef";
    out += "\\x";
    out += digits[c >> 4];
    out += digits[c & 15];
}

// Length of the valid UTF-8 sequence at text[i] (1 to 4), 0 when none starts there.
std::size_t sequence_length(std::string_view text, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char c = byte(i);
    std::size_t n = 0;
    unsigned char low = 0x80, high = 0xBF;  // the allowed range of the second byte
    if (c < 0x80) return 1;
    // Bytes 0x80 to 0xBF only continue a sequence, and 0xC0 and 0xC1 could only start overlong
    // forms; they all end in the 0 below.
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        // A smaller second byte would be an overlong form of a shorter sequence.
        if (c == 0xE0) low = 0xA0;
        if (c == 0xED) high = 0x9F;  // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        if (c == 0xF0) low = 0x90;
        // A larger second byte would go beyond U+10FFFF, the last code point.
        if (c == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    // This must come before the reads of later bytes: a sequence cut off by the end of the text
    // counts as invalid.
    if (i + n > text.size()) return 0;
    if (byte(i + 1) < low || byte(i + 1) > high) return 0;
    for (std::size_t k = 2; k < n; ++k)
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
    return n;
}

}  // namespace

std::string shown_escaped(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        const std::size_t n = sequence_length(utf8, i);
        if (n == 0) {
            add_byte_escape(out, c);
            // Only one byte is passed, since the next may start a valid character: the bytes E3 41
            // become "\xe3A".
            ++i;
        } else if (n == 1 && (c < 0x20 || c == 0x7F)) {
            if (c == '\n')
                out += "\\n";
            else if (c == '\r')
                out += "\\r";
            else if (c == '\t')
                out += "\\t";
            else
                add_byte_escape(out, c);
            ++i;
        } else if (n == 2 && c == 0xC2 && static_cast<unsigned char>(utf8[i + 1]) < 0xA0) {
            // U+0080 to U+009F: the C1 controls, which some terminals obey (CSI among them).
            add_byte_escape(out, c);
            add_byte_escape(out, static_cast<unsigned char>(utf8[i + 1]));
            i += 2;
        } else {
            out.append(utf8.substr(i, n));
            i += n;
        }
    }
    return out;
}

LineOutput::LineOutput(int descriptor, bool open) : descriptor_(descriptor) {
    struct stat st {};
    if (!open || ::fstat(descriptor_, &st) != 0) {
        error_ = EBADF;
        return;
    }
    // whole_end_ stays -1 for a pipe or terminal, which write_out takes to mean that nothing can
    // be cut back.
    if (!S_ISREG(st.st_mode)) return;
    // Appending (>>) writes at the end whatever the offset says.
    const int flags = ::fcntl(descriptor_, F_GETFL);
    whole_end_ = flags >= 0 && (flags & O_APPEND) != 0 ? static_cast<int64_t>(st.st_size)
                                                       : ::lseek(descriptor_, 0, SEEK_CUR);
}

LineOutput::~LineOutput() { flush(); }

bool LineOutput::line(std::string_view text) {
    if (error_ != 0) return false;
    pending_.append(text);
    pending_ += '\n';
    // The test follows the append, so a block may exceed the limit but never splits a line. True
    // means the line was accepted, perhaps not yet written.
    if (pending_.size() >= kBlockSize) write_out();
    return error_ == 0;
}

// A text without a final '\n' would let a block end inside a line, and whole_end_ would no longer
// mark a line's end.
bool LineOutput::lines(std::string_view text) {
    if (error_ != 0) return false;
    pending_.append(text);
    if (pending_.size() >= kBlockSize) write_out();
    return error_ == 0;
}

bool LineOutput::flush() {
    if (error_ == 0 && !pending_.empty()) write_out();
    return error_ == 0;
}

void LineOutput::write_out() {
    std::size_t done = 0;
    while (done < pending_.size()) {
        const ssize_t n = ::write(descriptor_, pending_.data() + done, pending_.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write that returns 0 sets no errno, so ENOSPC stands in for it; trying again could
            // loop forever.
            error_ = n < 0 ? errno : ENOSPC;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    // whole_end_ moves only after a complete block, so lines of the failed block that did get
    // through are cut off with it.
    if (error_ != 0 && whole_end_ >= 0) {
        // Half a block may have reached the file: it ends at the last whole line again.
        if (::ftruncate(descriptor_, whole_end_) == 0) ::lseek(descriptor_, whole_end_, SEEK_SET);
    } else if (whole_end_ >= 0) {
        whole_end_ += static_cast<int64_t>(done);
    }
    pending_.clear();
}

std::string LineOutput::failure_message() const {
    if (error_ == 0 || error_ == EPIPE) return {};
    // strerror gives its text in the locale's encoding, hence fromLocal8Bit.
    return QCoreApplication::translate("Output", "TAV: 標準出力に書き込めません: %1")
        .arg(QString::fromLocal8Bit(std::strerror(error_)))
        .toStdString();
}

}  // namespace tav
