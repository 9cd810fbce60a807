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

HelpViewer* installed_viewer = nullptr;

}  // namespace

HelpViewer& help_viewer() {
    static SilentHelpViewer silent;
    return installed_viewer != nullptr ? *installed_viewer : silent;
}

void set_help_viewer(HelpViewer* viewer) { installed_viewer = viewer; }

void help_jump(std::string_view topic) { help_viewer().jump("TAV.HLP", topic); }

}  // namespace tav
