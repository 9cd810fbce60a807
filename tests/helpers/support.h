// Helpers shared by the test programs: temporary directories, whole-file reads and writes,
// and the argument recorder's log.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace tav_test {

// Whole content of a file; empty when it cannot be read.
inline std::string read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Makes the file at path (parent directories included) holding exactly content.
inline void write_bytes(const std::string& path, const std::string& content) {
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    if (!parent.empty()) std::filesystem::create_directories(parent);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

// The argv of each recorded run, argv[0] included, in the order they were written.
inline std::vector<std::vector<std::string>> read_recorder_log(const std::string& path) {
    std::vector<std::vector<std::string>> runs;
    std::string text = read_bytes(path);
    std::size_t pos = 0;
    auto read_number = [&](char end) {
        std::size_t stop = text.find(end, pos);
        if (stop == std::string::npos) throw std::runtime_error("recorder log truncated");
        std::size_t value = std::stoul(text.substr(pos, stop - pos));
        pos = stop + 1;
        return value;
    };
    while (pos < text.size()) {
        if (text.compare(pos, 5, "ARGC ") != 0) throw std::runtime_error("recorder log corrupt");
        pos += 5;
        std::size_t argc = read_number('\n');
        std::vector<std::string> argv;
        for (std::size_t i = 0; i < argc; ++i) {
            std::size_t length = read_number(' ');
            if (pos + length >= text.size() || text[pos + length] != '\n')
                throw std::runtime_error("recorder log corrupt");
            argv.push_back(text.substr(pos, length));
            pos += length + 1;
        }
        runs.push_back(std::move(argv));
    }
    return runs;
}

// Started programs run on their own, so a run may end before its recorder has written:
// waits (up to timeout_ms) until the log holds at least count runs, then reads it.
inline std::vector<std::vector<std::string>> wait_for_recorder_log(const std::string& path,
                                                                   std::size_t count,
                                                                   int timeout_ms = 5000) {
    for (int waited = 0;; waited += 10) {
        if (std::filesystem::exists(path)) {
            try {
                auto runs = read_recorder_log(path);
                if (runs.size() >= count || waited >= timeout_ms) return runs;
            } catch (const std::runtime_error&) {
                // A record still being written can be read half: look again until time is up.
                if (waited >= timeout_ms) throw;
            }
        } else if (waited >= timeout_ms) {
            return {};
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// A directory under /tmp, removed with its content at the end.
class TempDir {
public:
    TempDir() {
        char name[] = "/tmp/tav_test_XXXXXX";
        if (mkdtemp(name) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = name;
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir() {
        std::error_code ec;
        // Tests may leave read-only directories; give the owner write access back first.
        for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            if (it->is_directory(ec) && !it->is_symlink(ec))
                std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                             std::filesystem::perm_options::add, ec);
        }
        std::filesystem::remove_all(path_, ec);
    }

    // The directory, without a trailing '/'.
    const std::string& path() const { return path_; }

    // The full path of path()/name; makes nothing.
    std::string path_of(const std::string& name) const { return path_ + "/" + name; }

    // Makes path()/name (parent directories included) holding content; gives its full path.
    std::string file(const std::string& name, const std::string& content = "") const {
        const std::string full = path_of(name);
        write_bytes(full, content);
        return full;
    }

private:
    std::string path_;
};

}  // namespace tav_test
