#include "app/shell/migrate.h"

#include <string_view>
#include <vector>

#include "app/core/context.h"
#include "app/core/files.h"
#include "app/core/language.h"
#include "app/core/messages.h"
#include "app/core/paths.h"
#include "app/store/dataset.h"
#include "platform/platform.h"
#include "veda1.h"

namespace tav {

namespace {

constexpr std::size_t kOldTitleBytes = 32;

std::string numbered(std::string_view key, int n) { return std::string(key) + std::to_string(n); }

void fill_record(const OldDataSet& old, DataSetRecord& record) {
    record = DataSetRecord{};
    record.number = old.number;
    init_data_set(record);
    set_field_text(record.title, old.title, kOldTitleBytes);
    set_field_text(record.program, old.program);
    set_field_text(record.cmd_before, old.cmd_before);
    set_field_text(record.target_group, old.target_group);
    set_field_text(record.cmd_after, old.cmd_after);
    record.attr_mask = static_cast<uint16_t>(old.attr_mask);
    record.no_error_check = 0;
    record.attr_mode = 0;
    record.strict_wildcard = 0;
    record.wait_type = old.wait_type;
    record.wait_seconds = old.wait_seconds;
}

int16_t fail_warning(const AppContext& context, const std::string& message) {
    context.boxes->show(BoxKind::Warning, message);
    return -1;
}

// True when section setdata names any data set: its count or a key of data set 1.
bool has_old_data_sets(const IniFile& ini) {
    constexpr std::string_view kAbsent = "\x01";
    for (const char* key : {"num", "title1", "fn_call1", "cmd_f11", "fn1", "cmd_b11", "attr1",
                            "wait_type1", "wait_sec1"})
        if (ini.read_string("setdata", key, kAbsent) != kAbsent) return true;
    return false;
}

// The keys that the current layout added, in the order they are written.
void write_new_keys(const ScreenMetrics& screen, IniFile& ini, int32_t buffer, int32_t count) {
    // All keys in one replacement of the file: an interrupted migration never leaves new
    // keys under the old markers.
    IniFile::Batch batch(ini);
    for (const char* key : {"flag_run_err1", "flag_not_cof1", "flag_chg_atr1", "flag_acover1",
                            "flag_not_dtl1", "flag_nt_file1", "flag_use_sub1"})
        ini.write_bool("option", key, 0);
    write_layout_markers(ini);
    ini.write_integer("main", "width", 463);
    ini.write_integer("main", "fsf", screen.current_font_ascent);
    ini.write_integer("main", "ppe", screen.current_ppi);
    ini.write_integer("option", "buffersize1", buffer);
    ini.write_integer("option", "val_suf_app1", 0);
    ini.write_bool("option", "flag_use_hint1", 1);
    ini.write_bool("option", "flag_use_hins1", 0);
    ini.write_bool("option", "flag_use_sub1", 0);
    ini.write_integer("option", "max_datanum1", count);
    batch.commit();
}

}  // namespace

OldDataSet read_old_data_set(const IniFile& ini, int n) {
    OldDataSet old;
    old.number = static_cast<int16_t>(n);
    old.title = ini.read_string("setdata", numbered("title", n), "");
    old.program = ini.read_string("setdata", numbered("fn_call", n), "");
    old.cmd_before = ini.read_string("setdata", numbered("cmd_f1", n), "");
    old.target_group = ini.read_string("setdata", numbered("fn", n), "");
    old.cmd_after = ini.read_string("setdata", numbered("cmd_b1", n), "");
    old.attr_mask = static_cast<int16_t>(ini.read_integer("setdata", numbered("attr", n), 39));
    old.wait_type = static_cast<int16_t>(ini.read_integer("setdata", numbered("wait_type", n), -1));
    old.wait_seconds =
        static_cast<int16_t>(ini.read_integer("setdata", numbered("wait_sec", n), -1));
    return old;
}

int16_t migrate_settings(AppContext& context, IniFile& ini) {
    context.boxes->show(BoxKind::Info,
                        screen_text("tav::Migration", "旧バージョンからの移行処理を行います。"));

    // Every step leaves the old settings, their data sets and the template as they are until
    // the new TAV.INI and TAV.DAT are complete on disk: a migration that is killed or fails
    // at any moment leaves what the next start migrates again from the start. The new
    // settings are made in a copy beside TAV.INI, which replaces it whole at the end.
    const Paths& p = context.paths;
    if (file_exists(p.template_path) != kFileFound)
        return fail_warning(context, screen_text("tav::Migration", "必要ファイルがありません"));
    const std::string copy = p.ini_path + ".migrating";

    try {
        // Every old value comes from one reading of the file, held in memory by the batch
        // (never committed): a read that fails stops the migration instead of giving the
        // defaults of a file without data sets.
        std::vector<DataSetRecord> records;
        int16_t count = 0;
        int32_t buffer = 2;
        bool has_data_sets = false;
        {
            IniFile::Batch reading(ini);
            // The count is a 16-bit setting like data_set_count itself.
            count = static_cast<int16_t>(ini.read_integer("setdata", "num", 0));
            if (count < 1) count = 1;
            buffer = ini.read_integer("option", "buffer", 2);
            has_data_sets = has_old_data_sets(ini);
            records.resize(static_cast<std::size_t>(count));
            for (int n = 1; n <= count; ++n)
                fill_record(read_old_data_set(ini, n), records[static_cast<std::size_t>(n - 1)]);
        }
        const int stored = stored_record_count(context);
        if (has_data_sets || stored == 0) {
            if (replace_data_file(context, records) != 0)
                return fail_warning(
                    context, screen_text("tav::Migration", "データファイルの作成ができません"));
        } else if (stored < 0) {
            return fail_warning(context,
                                screen_text("tav::Migration", "データファイルの作成ができません"));
        } else {
            // Settings without data sets beside a TAV.DAT that holds some (left by an earlier
            // program that was stopped half-way): the data sets are kept, never replaced by
            // an empty one.
            count = static_cast<int16_t>(stored);
        }
        context.settings.data_set_count = count;

        std::string text;
        if (!platform::read_file(p.ini_path, text) || !platform::write_file_atomic(copy, text))
            return fail_warning(context,
                                screen_text("tav::Migration", "移行処理中にエラーが発生しました"));
        if (DLINE(copy.c_str(), "buffer") < 0) {
            platform::remove_file(copy);
            return fail_warning(context,
                                screen_text("tav::Migration", "移行処理中にエラーが発生しました"));
        }
        {
            IniFile fresh(copy);
            IniFile::Batch batch(fresh);
            fresh.erase_section("setdata");
            write_new_keys(context.screen, fresh, buffer, count);
            batch.commit();
        }
        if (!platform::read_file(copy, text) || !platform::write_file_atomic(p.ini_path, text)) {
            platform::remove_file(copy);
            return fail_warning(context,
                                screen_text("tav::Migration", "移行処理中にエラーが発生しました"));
        }
        platform::remove_file(copy);  // one left behind is made anew by the next migration
    } catch (const IniWriteError& error) {
        // What the general error handler would show for a failed settings write.
        platform::remove_file(copy);
        context.boxes->show(BoxKind::Error, error.what());
        return -1;
    }

    // The migration is complete; the template goes last. One that cannot be removed (or a
    // kill just before) only stays unused: the settings are current from now on.
    delete_file(p.template_path, 1);
    context.boxes->show(BoxKind::Info, screen_text("tav::Migration", "移行処理が完了しました。"));
    return 0;
}

}  // namespace tav
