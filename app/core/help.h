// The help viewer: bundled help pages with named topics, a keyword index and help on help.
#pragma once

#include <string_view>

namespace tav {

class HelpViewer {
public:
    virtual ~HelpViewer() = default;
    // Opens file at its contents and jumps to the topic with that context string.
    virtual void jump(std::string_view file, std::string_view topic) = 0;
    virtual void contents(std::string_view file) = 0;
    virtual void context_number(std::string_view file, int number) = 0;
    virtual void keyword_search(std::string_view file) = 0;
    virtual void help_on_help() = 0;
    virtual void quit() = 0;
};

// The viewer that shows nothing: a run from the command line has no help.
HelpViewer& silent_help_viewer();

HelpViewer& help_viewer();
void set_help_viewer(HelpViewer* viewer);  // nullptr restores the silent default

// The jump of "目次" into the application's help file ("TAV.HLP").
void help_jump(HelpViewer& viewer, std::string_view topic);

}  // namespace tav
