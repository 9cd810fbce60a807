// What TAV writes to a terminal, a pipe or a file given as standard output: texts with their
// control characters shown escaped, and lines that reach the output whole or not at all.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tav {

// utf8 with every control character (C0, DEL, C1) and every byte that is no part of valid
// UTF-8 written as an escape, as $'...' quoting writes them: \n, \r, \t, else \xHH for each
// byte. Printable text, backslashes included, stays as it is, so an ordinary name reads the
// same; nothing of the result can end a line or move a terminal's cursor.
std::string shown_escaped(std::string_view utf8);

// Lines to a descriptor, collected and written in blocks that end at a line's end. The first
// failed write is kept and nothing more is written; when the output is a regular file, it is
// cut back to its last whole line, so a script read from it never holds half a command.
class LineOutput {
public:
    // open: whether the descriptor was open when the program started (a closed standard
    // output may meanwhile be taken by a file the program opened).
    explicit LineOutput(int descriptor, bool open = true);
    ~LineOutput();
    LineOutput(const LineOutput&) = delete;
    LineOutput& operator=(const LineOutput&) = delete;

    // One line; its line break is added. False once any write has failed.
    bool line(std::string_view text);
    // Whole lines, each ending with '\n'.
    bool lines(std::string_view text);
    // Writes what is collected. False when any write failed.
    bool flush();

    bool failed() const { return error_ != 0; }
    // errno of the first failed write (EBADF for a descriptor that was closed), 0 when none.
    int error() const { return error_; }
    // The standard message of the failure, UTF-8 ("TAV: 標準出力に書き込めません: ..."); empty
    // for a pipe whose reader has gone (EPIPE), which ends quietly as other tools do.
    std::string failure_message() const;

private:
    void write_out();

    int descriptor_;
    int error_ = 0;
    std::string pending_;
    // Where the output ended after the last whole write, when it is a regular file.
    int64_t whole_end_ = -1;
};

}  // namespace tav
