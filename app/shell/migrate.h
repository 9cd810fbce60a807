// Conversion of a settings file of the previous layout (data sets in section setdata,
// markers 1, 1, 1, 0) into TAV.DAT and the keys of the current layout.
#pragma once

#include <cstdint>
#include <string>

#include "app/core/settings.h"

namespace tav {

struct AppContext;

// One data set of the previous layout, as read from section setdata.
struct OldDataSet {
    int16_t number = 0;
    std::string title;          // title + N
    std::string program;        // fn_call + N
    std::string cmd_before;     // cmd_f1 + N
    std::string target_group;   // fn + N
    std::string cmd_after;      // cmd_b1 + N
    int16_t attr_mask = 39;     // attr + N
    int16_t wait_type = -1;     // wait_type + N
    int16_t wait_seconds = -1;  // wait_sec + N
};

// Data set n of section setdata, with the defaults of the previous layout.
OldDataSet read_old_data_set(const IniFile& ini, int n);

// Converts the file that ini is open on: TAV.DAT from the old data sets, the old keys
// removed (through the engine's DLINE), the new keys and the current markers written, then
// the template removed. Restartable: until the new TAV.INI replaces the old one whole, the
// old settings and the template stay as they were, so a kill or a failure at any step
// leaves what the next start migrates again; a TAV.DAT that holds data sets is never
// replaced by an empty one. 0 on success; -1 after a failure whose message has been shown.
int16_t migrate_settings(AppContext& context, IniFile& ini);

}  // namespace tav
