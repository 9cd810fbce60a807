// A job block over texts it owns, with the values every caller starts from: version 1,
// empty command-line slots, a 2 KB buffer, the attribute mask R, H, S, A and ";" between
// the entries of the target group. Tests, benchmarks and fuzz targets set what they need on
// top and hand params() to the engine.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "veda1.h"

namespace tav_test {

class JobBlock {
public:
    std::string program = "/bin/true";
    std::array<std::string, 6> slots;
    std::string target_group;
    std::string separator = ";";
    // Every field that is not a text: flags, filters, callbacks, user_value.
    JobParams fields{};

    JobBlock() {
        fields.version = 1;
        fields.buffer_size = 2048;
        fields.attr_mask = 0x27;
    }

    // The block pointing into this object's texts; the engine may change the target group
    // in place. Valid while this object lives and until the next call.
    JobParams& params() {
        group_.assign(target_group.begin(), target_group.end());
        group_.push_back(0);
        block_ = fields;
        // The block is packed: its fields are assigned, never reached through pointers.
        block_.program = program.c_str();
        block_.cmd_slot_1 = slots[0].c_str();
        block_.cmd_slot_2 = slots[1].c_str();
        block_.cmd_slot_3 = slots[2].c_str();
        block_.cmd_slot_4 = slots[3].c_str();
        block_.cmd_slot_5 = slots[4].c_str();
        block_.cmd_slot_6 = slots[5].c_str();
        block_.target_group = group_.data();
        block_.separator = separator.c_str();
        return block_;
    }

private:
    std::vector<char> group_;
    JobParams block_{};
};

}  // namespace tav_test
