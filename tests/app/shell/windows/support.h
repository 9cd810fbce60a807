// Fixtures of the window tests: a scratch directory, a box double that can act while a box
// is open, and faults through the platform's fault seam.
#pragma once

#include <QString>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "app/shell/messages.h"
#include "platform/platform.h"

namespace windows_test {

class ScratchDir {
public:
    ScratchDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tav-gui-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        path_ = pattern;
    }
    ~ScratchDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

inline void put_file(const std::string& path, const std::string& content) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

inline std::string file_content(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Records every box (texts in UTF-8); a question first runs on_question, which may act on
// the windows while the box is "open", then takes the next answer (kYes when none is left).
class ActingBoxes final : public tav::MessageBoxes {
public:
    struct Box {
        tav::BoxKind kind;
        std::string text;
    };
    std::vector<Box> boxes;
    std::vector<int> answers;
    std::function<void()> on_question;

    int show(tav::BoxKind kind, std::string_view text) override {
        boxes.push_back({kind, platform::utf8(text)});
        if (kind != tav::BoxKind::AskYesNo && kind != tav::BoxKind::AskYesNoBeep) return 0;
        if (on_question) on_question();
        if (answers.empty()) return tav::kYes;
        const int answer = answers.front();
        answers.erase(answers.begin());
        return answer;
    }
    int count(const std::string& text) const {
        int n = 0;
        for (const Box& box : boxes) n += box.text == text ? 1 : 0;
        return n;
    }
};

// The fault seam of this test program: operations at the set points fail.
void fail_at(std::initializer_list<platform::FaultPoint> points);
void fail_nothing();

}  // namespace windows_test
