#include "app/core/help.h"

namespace tav {

namespace {

// Used until a window system installs its viewer: a run from the command line shows no help.
class SilentHelpViewer final : public HelpViewer {
public:
    void jump(std::string_view, std::string_view) override {}
    void contents(std::string_view) override {}
    void context_number(std::string_view, int) override {}
    void keyword_search(std::string_view) override {}
    void help_on_help() override {}
    void quit() override {}
};

}  // namespace

HelpViewer& silent_help_viewer() {
    // Stateless: one for the whole process.
    static SilentHelpViewer silent;
    return silent;
}

namespace {
// Process-wide: the window module installs its viewer before start-up builds the context,
// which takes it from here; every window is then handed the context's viewer.
HelpViewer* installed_viewer = nullptr;
}  // namespace

HelpViewer& help_viewer() {
    return installed_viewer != nullptr ? *installed_viewer : silent_help_viewer();
}

void set_help_viewer(HelpViewer* viewer) { installed_viewer = viewer; }

void help_jump(HelpViewer& viewer, std::string_view topic) { viewer.jump("TAV.HLP", topic); }

}  // namespace tav
