// The crash loop's driver (scripts/robust.sh). In a folder that holds TAV.INI and TAV.DAT:
//   robust_crash_driver init DIR    writes settings A and three data sets
//   robust_crash_driver run DIR     saves settings A and B in turn and stores data set 2 in
//                                   variants A and B in turn, until it is killed
//   robust_crash_driver check DIR   exit 0 when TAV.INI reads wholly as A or as B and data
//                                   sets 1 and 3 are unchanged; 1 for mixed settings, 2 for
//                                   a changed neighbour record, 4 for a torn data set 2
// The line removal of a migration, on a settings file of about 1 MB in the old layout:
//   robust_crash_driver dline-init DIR    writes that file as TAV.INI (text A); TMP is DIR/tmp
//   robust_crash_driver dline-run DIR     removes its "buffer" lines with DLINE (text B), puts
//                                         text A back, and again, until it is killed
//   robust_crash_driver dline-check DIR   exit 0 when TAV.INI is text A or B byte for byte,
//                                         1 otherwise
// The migration of a settings file of the previous layout, by the program itself:
//   robust_crash_driver migrate-init DIR   writes TAV.INI in the old layout with 40 data sets
//                                          (each starts /bin/true on DIR/target.txt, no wait)
//                                          and removes TAV.DAT; TAV.V must be there already
//   robust_crash_driver migrate-check DIR  exit 0 when TAV.INI has the current markers and
//                                          no old data sets and TAV.DAT holds all 40; 1
//                                          otherwise
// TAV.INI may be a link to the file: every mode works through it.
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "app/core/context.h"
#include "app/core/paths.h"
#include "app/core/settings.h"
#include "app/store/dataset.h"
#include "platform/platform.h"
#include "veda1.h"
#include "window.h"

namespace {

using robust::Window;

constexpr const char* kFlags[] = {
    "flag_wat_app1", "flag_run_err1",   "flag_not_cof1", "flag_chg_atr1",  "flag_not_bep1",
    "flag_not_mes1", "flag_not_ico1",   "flag_adr_chg1", "flag_adm_ssp1",  "flag_acover1",
    "flag_not_dtl1", "flag_not_anime1", "flag_not_afc1", "flag_use_hint1", "flag_use_hins1",
    "flag_nt_file1", "flag_use_sub1"};

// Variant 0 (A) or 1 (B) of the settings and of the window.
void set_variant(int v, Window& window, tav::AppContext& context) {
    tav::AppSettings& s = context.settings;
    const uint8_t flag = static_cast<uint8_t>(v);
    s.window_stacking = static_cast<int16_t>(v);
    for (uint8_t* f :
         {&s.wait_without_events, &s.detect_run_errors, &s.skip_file_name_check,
          &s.allow_attribute_change, &s.no_beep_after_run, &s.no_end_message,
          &s.no_minimise_during_run, &s.allow_editing_during_run, &s.allow_force_stop,
          &s.auto_completion, &s.no_confirm_before_run, &s.no_icon_animation, &s.no_auto_scaling,
          &s.status_line_hints, &s.popup_hints, &s.fast_file_access, &s.use_sub_icon})
        *f = flag;
    s.buffer_kilobytes = static_cast<int16_t>(2 + 6 * v);
    s.data_set_count = 3;
    window.t = 100 + 100 * v;
    window.l = 110 + 100 * v;
    window.w = 400 + 100 * v;
    window.h = 50 + 100 * v;
    context.screen.current_ppi = static_cast<uint16_t>(96 + 24 * v);
}

tav::DataSetRecord data_set(int16_t number, const std::string& program) {
    tav::DataSetRecord r{};
    r.number = number;
    tav::init_data_set(r);
    tav::set_field_text(r.program, program);
    tav::set_field_text(r.target_group, "*.TXT;*.DOC");
    return r;
}

std::string variant_program(int v) { return v == 0 ? "/usr/bin/variant-a" : "/usr/bin/variant-b"; }

// -1 when the settings file is neither wholly A nor wholly B.
int settings_variant(const tav::IniFile& ini) {
    auto key_variant = [&](const char* section, const char* key, int a, int b) {
        const int32_t value = ini.read_integer(section, key, -999);
        return value == a ? 0 : value == b ? 1 : -1;
    };
    int seen[2] = {0, 0}, keys = 0;
    auto count = [&](int v) {
        ++keys;
        if (v >= 0) ++seen[v];
    };
    count(key_variant("main", "top", 100, 200));
    count(key_variant("main", "left", 110, 210));
    count(key_variant("main", "width", 400, 500));
    count(key_variant("main", "height", 50, 150));
    count(key_variant("main", "ppe", 96, 120));
    count(key_variant("option", "val_suf_app1", 0, 1));
    for (const char* flag : kFlags) count(key_variant("option", flag, 0, 1));
    count(key_variant("option", "buffersize1", 2, 8));
    if (ini.read_integer("option", "max_datanum1", -1) != 3) return -1;
    if (ini.read_integer("TAV", "progver_l", -1) != 10) return -1;
    if (seen[0] == keys) return 0;
    if (seen[1] == keys) return 1;
    return -1;
}

int check(const std::string& dir) {
    int status = 0;
    tav::IniFile ini(dir + "TAV.INI");
    if (settings_variant(ini) < 0) status |= 1;
    std::string content;
    if (!platform::read_file(dir + "TAV.DAT", content) || content.size() != 3 * 2048)
        return status | 2;
    auto same = [&](int place, const tav::DataSetRecord& r) {
        return std::memcmp(content.data() + place * 2048, &r, sizeof r) == 0;
    };
    if (!same(0, data_set(1, "/bin/one")) || !same(2, data_set(3, "/bin/three"))) status |= 2;
    if (!same(1, data_set(2, variant_program(0))) && !same(1, data_set(2, variant_program(1))))
        status |= 4;
    return status;
}

// The old layout's settings, grown to about 1 MB by sections of padding keys; "buffer" lines
// (and one "buffersize" line) are spread over it.
std::string old_layout_text() {
    std::string text = "[TAV]\r\nsysver=1\r\ntrgver=1\r\n[option]\r\nbuffer=64\r\n";
    for (int section = 0; text.size() < (1u << 20); ++section) {
        text += "[pad" + std::to_string(section) + "]\r\n";
        for (int key = 0; key < 100; ++key)
            text += "key" + std::to_string(key) + "=" + std::string(40, 'a' + key % 26) + "\r\n";
        if (section % 50 == 0) text += "buffer=" + std::to_string(section) + "\r\n";
    }
    return text + "buffersize=2\r\nlast=1\r\n";
}

std::string without_buffer_lines(const std::string& text) {
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        end = end == std::string::npos ? text.size() : end + 1;
        if (text.compare(at, 6, "buffer") != 0) out.append(text, at, end - at);
        at = end;
    }
    return out;
}

int dline_mode(const std::string& mode, const std::string& dir) {
    const std::string ini = dir + "TAV.INI";
    const std::string a = old_layout_text();
    if (mode == "dline-init") {
        ::mkdir((dir + "tmp").c_str(), 0700);
        platform::Replacement replacement;
        return replacement.begin(ini) && replacement.write_all(a.data(), a.size()) &&
                       replacement.commit()
                   ? 0
                   : 1;
    }
    const std::string b = without_buffer_lines(a);
    if (mode == "dline-check") {
        std::string now;
        return platform::read_file(ini, now) && (now == a || now == b) ? 0 : 1;
    }
    setenv("TMP", (dir + "tmp").c_str(), 1);
    for (;;) {
        if (DLINE(ini.c_str(), "buffer") != 0) return 1;
        if (!platform::write_file_atomic(ini, a)) return 1;
    }
}

constexpr int kOldDataSets = 40;

std::string old_title(int n) { return "Old set " + std::to_string(n); }

int migrate_mode(const std::string& mode, const std::string& dir) {
    const std::string ini_path = dir + "TAV.INI";
    if (mode == "migrate-init") {
        std::string text = "[main]\r\ntop=10\r\n[option]\r\nbuffer=7\r\n[setdata]\r\nnum=" +
                           std::to_string(kOldDataSets) + "\r\n";
        for (int n = 1; n <= kOldDataSets; ++n) {
            const std::string i = std::to_string(n);
            text += "title" + i + "=" + old_title(n) + "\r\nfn_call" + i + "=/bin/true\r\nfn" + i +
                    "=" + dir + "target.txt\r\nwait_type" + i + "=2\r\nwait_sec" + i + "=0\r\n";
        }
        text += "[TAV]\r\nsysver=1\r\ntrgver=1\r\nprogver_h=1\r\nprogver_l=0\r\n";
        ::mkdir((dir + "tmp").c_str(), 0700);
        ::unlink((dir + "TAV.DAT").c_str());
        return platform::write_file_atomic(ini_path, text) &&
                       platform::write_file_atomic(dir + "target.txt", "t")
                   ? 0
                   : 1;
    }
    tav::IniFile ini(ini_path);
    if (ini.read_integer("TAV", "progver_l", -1) != 10 ||
        ini.read_integer("option", "buffersize1", -1) != 7 ||
        ini.read_integer("option", "max_datanum1", -1) != kOldDataSets ||
        ini.read_string("setdata", "num", "") != "") {
        std::fputs("TAV.INI is not the migrated settings\n", stderr);
        return 1;
    }
    std::string data;
    if (!platform::read_file(dir + "TAV.DAT", data) ||
        data.size() != kOldDataSets * sizeof(tav::DataSetRecord)) {
        std::fprintf(stderr, "TAV.DAT holds %zu bytes\n", data.size());
        return 1;
    }
    for (int n = 1; n <= kOldDataSets; ++n) {
        tav::DataSetRecord r;
        std::memcpy(&r, data.data() + (n - 1) * sizeof r, sizeof r);
        if (r.number != n || tav::field_text(r.title) != old_title(n) ||
            tav::field_text(r.program) != "/bin/true") {
            std::fprintf(stderr, "data set %d is lost\n", n);
            return 1;
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs(
            "usage: robust_crash_driver init|run|check|dline-init|dline-run|dline-check|"
            "migrate-init|migrate-check DIR\n",
            stderr);
        return 64;
    }
    const std::string mode = argv[1];
    const std::string dir = std::string(argv[2]) + "/";
    if (mode.rfind("dline-", 0) == 0) return dline_mode(mode, dir);
    if (mode.rfind("migrate-", 0) == 0) return migrate_mode(mode, dir);
    tav::AppContext context;
    tav::set_program_dir(context.paths, dir);
    tav::IniFile ini(dir + "TAV.INI");
    Window window;
    if (mode == "init") {
        ini.write_string("TAV", "sysver", "1");
        ini.write_string("TAV", "trgver", "1");
        ini.write_string("TAV", "progver_h", "1");
        ini.write_string("TAV", "progver_l", "10");
        set_variant(0, window, context);
        tav::save_settings(ini, context.settings, context.screen, &window);
        std::string records;
        for (const auto& r :
             {data_set(1, "/bin/one"), data_set(2, variant_program(0)), data_set(3, "/bin/three")})
            records.append(reinterpret_cast<const char*>(&r), sizeof r);
        return platform::write_file_atomic(dir + "TAV.DAT", records) ? 0 : 1;
    }
    if (mode == "check") return check(dir);
    if (mode != "run") return 64;
    for (unsigned long i = 0;; ++i) {
        const int v = static_cast<int>(i % 2);
        set_variant(v, window, context);
        try {
            tav::save_settings(ini, context.settings, context.screen, &window);
        } catch (const tav::IniWriteError& error) {
            std::fprintf(stderr, "%s\n", platform::utf8(error.what()).c_str());
            return 1;
        }
        if (tav::write_data_set(context, data_set(2, variant_program(v))) != 0) return 1;
    }
}
