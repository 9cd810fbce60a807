#include "app/core/help.h"

#include "app/core/context.h"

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

HelpViewer& help_viewer() { return *process_context().help; }

void set_help_viewer(HelpViewer* viewer) {
    process_context().help = viewer != nullptr ? viewer : &silent_help_viewer();
}

void help_jump(HelpViewer& viewer, std::string_view topic) { viewer.jump("TAV.HLP", topic); }

void help_jump(std::string_view topic) { help_jump(help_viewer(), topic); }

}  // namespace tav
