// DLINE on arbitrary file contents and keys, against a model of its filter: the text ends at
// the first Ctrl-Z, CR bytes are dropped, lines are cut at LF or after 8191 bytes, pieces
// that begin with the key are removed, and every LF is written as CR LF.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "fuzz/memory_folder.h"
#include "veda1.h"

namespace {

std::string model(const std::string& input, const std::string& key) {
    std::string text;
    for (char c : input) {
        if (c == 0x1A) break;
        if (c != '\r') text += c;
    }
    std::string out;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = at;
        while (end < text.size() && end - at < 8191 && text[end] != '\n') ++end;
        if (end < text.size() && text[end] == '\n' && end - at < 8191) ++end;
        const std::string piece = text.substr(at, end - at);
        if (piece.compare(0, key.size(), key) != 0 || piece.size() < key.size()) {
            for (char c : piece) {
                if (c == '\n') out += '\r';
                out += c;
            }
        }
        at = end;
    }
    return out;
}

std::string work_dir() {
    static std::string dir = [] {
        std::string made = fuzz::memory_folder("fuzz_dline");
        setenv("TMP", made.c_str(), 1);
        return made;
    }();
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    // Input: key length (0..15) in the first byte, the key, then the file's bytes.
    if (size < 1) return 0;
    const std::size_t key_length = data[0] % 16;
    if (size < 1 + key_length) return 0;
    const std::string key(reinterpret_cast<const char*>(data + 1), key_length);
    const std::string content(reinterpret_cast<const char*>(data + 1 + key_length),
                              size - 1 - key_length);
    // Zero bytes end C strings: the key cannot hold one, and lines with one are out of scope.
    if (key.find('\0') != std::string::npos || content.find('\0') != std::string::npos) return 0;

    const std::string path = work_dir() + "/target.txt";
    {
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file << content;
    }
    if (DLINE(path.c_str(), key.c_str()) != 0) std::abort();
    std::ifstream file(path, std::ios::binary);
    const std::string result((std::istreambuf_iterator<char>(file)), {});
    if (result != model(content, key)) std::abort();
    return 0;
}
