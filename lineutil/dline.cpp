// The export DLINE: removes every line that begins with a key from a text file. The filtered
// text goes to a temporary file first, which is then copied over the target.
#include "engine/trace/trace.h"
#include "lineutil/lineutil.h"

namespace {
constexpr char kDline[] = "A0004:0035";

int16_t remove_lines(const char* path, const char* key);
}  // namespace

extern "C" __attribute__((visibility("default"))) int16_t DLINE(const char* path, const char* key) {
    // No exception may leave the library: a host's text (std::string) failing to grow is
    // exhausted memory like any other.
    try {
        return remove_lines(path, key);
    } catch (...) {
        return -2;
    }
}

namespace {

int16_t remove_lines(const char* path, const char* key) {
    using namespace veda1;
    trace_entry(kDline);

    Buffer temp_path;
    if (!temp_path.allocate(kPathBufferSize)) {
        trace_failure(kDline, 1);
        return -2;
    }
    if (make_temp_path(temp_path.data()) != 0) {
        trace_failure(kDline, 2);
        return -1;
    }

    // The temporary file exists from here on (it was created exclusively); it is removed again
    // while it is still empty and of no use.
    TextFile target;
    if (path == nullptr || key == nullptr || !target.open(path, TextFile::Mode::Read)) {
        platform::remove_file(temp_path.data());
        trace_failure(kDline, 3);
        return -1;
    }
    TextFile temp;
    if (!temp.open(temp_path.data(), TextFile::Mode::Write)) {
        platform::remove_file(temp_path.data());
        trace_failure(kDline, 4);
        return -1;
    }

    const char* const keys[] = {key};
    int8_t filtered;
    do {
        filtered = copy_until_match(target, temp, 1, keys);
    } while (filtered > 0);
    if (filtered < 0) {
        trace_failure(kDline, 5);
        return -1;
    }

    // A text that did not reach the disk must not be copied over the target.
    const bool written = temp.close();
    target.close();
    if (!written) {
        trace_failure(kDline, 5);
        return -1;
    }

    if (replace_file(temp_path.data(), path) != 0) {
        trace_failure(kDline, 6);
        return -1;
    }
    return 0;
}

}  // namespace
