#include "app/shell/window_module.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <QFile>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "app/core/messages.h"

namespace tav {

namespace {

bool has_environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

// The host path of the running program's folder, without the trailing slash; empty when
// it cannot be read.
std::string folder_of_program() {
    char exe[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return {};
    std::string path(exe, static_cast<std::size_t>(n));
    path.erase(path.rfind('/'));
    return path;
}

// The module beside the running program (found from /proc/self/exe, so a copied program
// folder finds its own); null with the reason on standard error.
void* load_module() {
    // Loaded once for the process: dlopen's handle, never closed.
    static void* module = nullptr;
    if (module != nullptr) return module;
    const std::string folder = folder_of_program();
    if (folder.empty()) {
        std::fputs("TAV: the program's own folder cannot be found\n", stderr);
        return nullptr;
    }
    const std::string path = folder + "/" + kWindowModule;
    // Global, so that what the module loads after it sees the program's symbols too.
    module = dlopen(path.c_str(), RTLD_NOW | RTLD_GLOBAL);
    if (module == nullptr)
        std::fprintf(stderr, "TAV: the window module cannot be loaded: %s\n", dlerror());
    return module;
}

template <typename Function>
Function entry(const char* name) {
    void* module = load_module();
    if (module == nullptr) return nullptr;
    void* symbol = dlsym(module, name);
    if (symbol == nullptr) std::fprintf(stderr, "TAV: the window module lacks %s\n", name);
    return reinterpret_cast<Function>(symbol);
}

// Console boxes until a box must really be shown; then the module's Qt boxes.
class BoxesOnDemand final : public MessageBoxes {
public:
    BoxesOnDemand(int& argc, char** argv) : argc_(argc), argv_(argv) {}
    int show(BoxKind kind, std::string_view text) override { return boxes().show(kind, text); }
    int show_utf8(BoxKind kind, std::string_view utf8_text) override {
        return boxes().show_utf8(kind, utf8_text);
    }

    // Ends the module's application, if a box brought it up.
    void end() {
        if (qt_ == nullptr) return;
        qt_ = nullptr;
        if (auto finish = entry<BoxEnd>(kBoxEndName)) finish();
    }

private:
    MessageBoxes& boxes() {
        if (!tried_) {
            tried_ = true;
            if (auto start = entry<BoxStart>(kBoxStartName)) qt_ = start(&argc_, argv_);
        }
        if (qt_ != nullptr) return *qt_;
        return console_;
    }

    int& argc_;
    char** argv_;
    bool tried_ = false;
    MessageBoxes* qt_ = nullptr;
    ConsoleBoxes console_;
};

// Process-wide: made before start-up builds its context (which takes it through
// message_boxes()) and ended after the context is gone.
std::unique_ptr<BoxesOnDemand>& on_demand() {
    static std::unique_ptr<BoxesOnDemand> boxes;
    return boxes;
}

}  // namespace

bool display_available() {
    return has_environment("QT_QPA_PLATFORM") || has_environment("DISPLAY") ||
           has_environment("WAYLAND_DISPLAY");
}

bool someone_can_answer() {
    const char* platform_name = std::getenv("QT_QPA_PLATFORM");
    if (platform_name != nullptr && (std::string_view(platform_name).starts_with("offscreen") ||
                                     std::string_view(platform_name).starts_with("minimal")))
        return false;
    return has_environment("DISPLAY") || has_environment("WAYLAND_DISPLAY");
}

std::string program_folder() { return folder_of_program(); }

int start_windows(int argc, char** argv) {
    if (!display_available()) {
        std::fputs("TAV: no display is available for the windows\n", stderr);
        return 1;
    }
    auto start = entry<WindowedStart>(kWindowedStartName);
    return start != nullptr ? start(argc, argv) : 1;
}

void use_boxes_on_demand(int& argc, char** argv) {
    on_demand() = std::make_unique<BoxesOnDemand>(argc, argv);
    set_message_boxes(on_demand().get());
}

void end_boxes_on_demand() {
    if (!on_demand()) return;
    on_demand()->end();
    set_message_boxes(nullptr);
    on_demand().reset();
}

}  // namespace tav
