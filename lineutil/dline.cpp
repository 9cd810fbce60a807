// The export DLINE: removes every line that begins with a key from a text file. The filtered
// text goes to a temporary file first, whose content then replaces the target.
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
    // The temporary file is created exclusively and used only through this descriptor: its
    // folder may be one where others can swap the name for a link to a file of ours.
    platform::File temp_file;
    if (make_temp_path(temp_path.data(), temp_file) != 0) {
        trace_failure(kDline, 2);
        return -1;
    }
    platform::FileId temp_id;
    temp_file.identity(temp_id);

    // The temporary file is removed again while it is still empty and of no use.
    TextFile target;
    if (path == nullptr || key == nullptr || !target.open(path, TextFile::Mode::Read)) {
        temp_file.close();
        platform::remove_file_if_same(temp_path.data(), temp_id);
        trace_failure(kDline, 3);
        return -1;
    }
    TextFile temp;
    if (!temp.open(std::move(temp_file))) {
        platform::remove_file_if_same(temp_path.data(), temp_id);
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

    // A text that did not reach the file must not be put in place of the target.
    const bool written = temp.release(temp_file);
    target.close();
    if (!written) {
        trace_failure(kDline, 5);
        return -1;
    }

    if (replace_file(temp_file, temp_path.data(), path) != 0) {
        trace_failure(kDline, 6);
        return -1;
    }
    return 0;
}

}  // namespace
