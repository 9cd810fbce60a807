// A data-set record of arbitrary bytes: read from the data file it comes back byte for byte;
// shown in the editor every control holds a value it can hold (texts within their limit
// and never cut inside a double-byte character, radio items and seconds within range);
// the record the editor collects shows and collects again to itself; stored, it reads
// back as collected and leaves the records beside it as they were.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "app/core/context.h"
#include "app/core/messages.h"
#include "app/core/paths.h"
#include "app/core/settings.h"
#include "app/editor/editor.h"
#include "app/store/dataset.h"
#include "fuzz/memory_folder.h"
#include "platform/platform.h"

namespace {

using tav::DataSetRecord;

std::string file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A text the editor holds: the field's whole text when it is within limit, otherwise the
// longest prefix within limit that does not end inside a double-byte character.
void check_text(const std::string& shown, std::string_view field, std::size_t limit) {
    if (field.size() <= limit) {
        if (shown != field) std::abort();
        return;
    }
    if (shown.size() > limit || shown.size() + 1 < limit || field.substr(0, shown.size()) != shown)
        std::abort();
    std::size_t at = 0;
    while (at < shown.size())
        at += platform::is_lead_byte(static_cast<unsigned char>(field[at])) && at + 1 < field.size()
                  ? 2
                  : 1;
    if (at != shown.size()) std::abort();
}

bool same(const DataSetRecord& a, const DataSetRecord& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static tav::AppContext context;
    static tav::ScriptedBoxes boxes;
    static tav::ScriptedFileDialog dialog;
    static const std::string dir = [] {
        const std::string made = fuzz::memory_folder("fuzz_record");
        tav::set_program_dir(context.paths, made + "/");
        context.boxes = &boxes;
        return made;
    }();
    boxes.boxes.clear();

    DataSetRecord fuzzed{};
    std::memcpy(&fuzzed, data, std::min(size, sizeof fuzzed));
    fuzzed.number = 2;

    // Data sets 1 and 3 are defaults; the fuzzed record is data set 2.
    context.settings.data_set_count = 3;
    DataSetRecord around[2]{};
    around[0].number = 1;
    around[1].number = 3;
    tav::init_data_set(around[0]);
    tav::init_data_set(around[1]);
    std::string content(reinterpret_cast<const char*>(&around[0]), sizeof(DataSetRecord));
    content.append(reinterpret_cast<const char*>(&fuzzed), sizeof fuzzed);
    content.append(reinterpret_cast<const char*>(&around[1]), sizeof(DataSetRecord));
    if (!platform::write_file_atomic(context.paths.dat_path, content)) std::abort();

    DataSetRecord read{};
    if (tav::read_data_set(context, 2, read) != 0 || !same(read, fuzzed) || !boxes.boxes.empty())
        std::abort();

    tav::DataSetRules editor(context, dialog);
    editor.show_data_set(read);
    check_text(editor.text(tav::TextField::title), tav::field_text(read.title), 255);
    check_text(editor.text(tav::TextField::program), tav::field_text(read.program), 255);
    check_text(editor.text(tav::TextField::command_before), tav::field_text(read.cmd_before), 255);
    check_text(editor.text(tav::TextField::target_group), tav::field_text(read.target_group), 255);
    check_text(editor.text(tav::TextField::command_after), tav::field_text(read.cmd_after), 255);
    check_text(editor.text(tav::TextField::linked_name), tav::field_text(read.linked_name), 255);
    for (std::size_t g = 0; g < tav::kRadioGroups; ++g) {
        const int item = editor.radio(static_cast<tav::RadioGroup>(g));
        if (item < 0 || item >= tav::kRadioItems[g]) std::abort();
    }
    if (editor.wait_seconds() < tav::kWaitLow || editor.wait_seconds() > tav::kWaitHigh)
        std::abort();

    DataSetRecord collected{};
    collected.number = 2;
    tav::init_data_set(collected);
    editor.collect_data_set(collected);
    tav::DataSetRules again(context, dialog);
    again.show_data_set(collected);
    DataSetRecord recollected = collected;
    again.collect_data_set(recollected);
    if (!same(collected, recollected)) std::abort();

    if (tav::write_data_set(context, collected) != 0 || !boxes.boxes.empty()) std::abort();
    const std::string after = file_bytes(context.paths.dat_path);
    if (after.size() != content.size() ||
        after.compare(0, sizeof(DataSetRecord), content, 0, sizeof(DataSetRecord)) != 0 ||
        after.compare(2 * sizeof(DataSetRecord), sizeof(DataSetRecord), content,
                      2 * sizeof(DataSetRecord), sizeof(DataSetRecord)) != 0)
        std::abort();
    if (tav::read_data_set(context, 2, read) != 0 || !same(read, collected)) std::abort();
    return 0;
}
