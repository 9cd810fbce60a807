// TAV.INI: the profile-file layer (IniFile) and the in-memory settings (AppSettings).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tav {

struct ScreenMetrics;

// A failed write of the settings file; what() is "<path> に書き込めません" (code page 932).
class IniWriteError : public std::runtime_error {
public:
    explicit IniWriteError(const std::string& path);
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// The integer notation of the program's texts (the command-line argument, the buffer size):
// blanks, an optional sign, then decimal digits or "$" and hexadecimal digits, nothing
// after, within 32 bits; nothing when the text is not.
std::optional<int32_t> parse_integer(std::string_view text);
// The settings file's integers: that notation, or "0x" and hexadecimal digits. False (and
// value unchanged) when the text is neither.
bool parse_ini_integer(std::string_view text, int32_t& value);

// Access to one profile file. Sections and keys compare without ASCII case; values are at
// most 255 bytes; every line that a write does not change is kept byte for byte; each
// write replaces the file atomically and throws IniWriteError when it fails. The file is
// read and split into lines once while it stays the same (its stamp is looked at before each
// read): a file of many megabytes costs one reading, not one per key.
class IniFile {
public:
    explicit IniFile(std::string path);
    const std::string& path() const { return path_; }

    std::string read_string(std::string_view section, std::string_view key,
                            std::string_view default_text) const;
    int32_t read_integer(std::string_view section, std::string_view key,
                         int32_t default_value) const;
    uint8_t read_bool(std::string_view section, std::string_view key, uint8_t default_value) const;
    void write_string(std::string_view section, std::string_view key, std::string_view text);
    void write_integer(std::string_view section, std::string_view key, int32_t value);
    void write_bool(std::string_view section, std::string_view key, uint8_t value);
    void erase_section(std::string_view section);

    // Several writes that replace the file once, all or nothing: while a batch is open,
    // reads and writes work on the content in memory; commit() writes it (and throws
    // IniWriteError when that fails); a batch left without commit() changes nothing.
    // Batches nest; the outermost commit writes.
    class Batch {
    public:
        explicit Batch(IniFile& ini);
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;
        ~Batch();
        void commit();

    private:
        IniFile& ini_;
        bool open_ = true;
    };

    // While a snapshot lives, reads see the file as its first read found it: one reading for
    // all the keys of a start or a load, however recently the file was written. Writes
    // through this IniFile go on as before and are seen.
    class Snapshot {
    public:
        explicit Snapshot(const IniFile& ini);
        Snapshot(const Snapshot&) = delete;
        Snapshot& operator=(const Snapshot&) = delete;
        ~Snapshot();

    private:
        const IniFile& ini_;
        bool outermost_;
    };

    // The file as read and split into lines (defined in settings.cpp).
    struct Text;

private:
    // What reads see: the open batch's text, else the file's (read and split once for as
    // long as the file stays the same, shared by every IniFile of the path); null when the
    // file cannot be read.
    std::shared_ptr<const Text> current() const;
    std::shared_ptr<const Text> read_current() const;  // current() without a snapshot
    // A copy to change: the file's lines, none when it does not exist; throws IniWriteError
    // when it exists but cannot be read or is read-only (it is never replaced then).
    Text text_for_write() const;
    void store(Text text);

    std::string path_;
    int batch_depth_ = 0;
    bool batch_changed_ = false;
    std::shared_ptr<Text> batch_text_;
    // Of the open snapshot: what its first read found (null: the file could not be read).
    mutable std::optional<std::shared_ptr<const Text>> snapshot_text_;
    mutable bool snapshot_open_ = false;
};

// The settings as the program uses them; each field keeps its TAV.INI key (named after it).
// The flags hold 0 or 1.
struct AppSettings {
    // Colour of the version box's panel (color/vp1), red in the low byte; clTeal by default.
    uint32_t panel_colour = 0x808000;
    // Pixels per inch when the window geometry was saved (main/ppe), for rescaling.
    int16_t stored_ppe = 96;
    // Stacking of every window (val_suf_app1): 0 normal, 1 on top, 2 at the bottom.
    int16_t window_stacking = 0;
    // Timed waits do not process window events (flag_wat_app1).
    uint8_t wait_without_events = 0;
    // Detect errors of the started program (flag_run_err1; stored and edited only).
    uint8_t detect_run_errors = 0;
    // Do not check file names for validity (flag_not_cof1; stored and edited only).
    uint8_t skip_file_name_check = 0;
    // Allow changing the attributes of the target files (flag_chg_atr1; stored and edited only).
    uint8_t allow_attribute_change = 0;
    // No beep when a run has ended (flag_not_bep1).
    uint8_t no_beep_after_run = 0;
    // No "実行が終了しました。" box when a run has ended (flag_not_mes1).
    uint8_t no_end_message = 0;
    // The program is not minimised while a run goes on (flag_not_ico1).
    uint8_t no_minimise_during_run = 0;
    // The menus stay usable during a run (flag_adr_chg1).
    uint8_t allow_editing_during_run = 0;
    // "強制停止" is offered during a run (flag_adm_ssp1).
    uint8_t allow_force_stop = 0;
    // Automatic completion mode (flag_acover1; stored and edited only).
    uint8_t auto_completion = 0;
    // No question before a run (flag_not_dtl1; stored and edited only).
    uint8_t no_confirm_before_run = 0;
    // The icons are not animated (flag_not_anime1).
    uint8_t no_icon_animation = 0;
    // The main window is not rescaled to the screen's pixels per inch (flag_not_afc1).
    uint8_t no_auto_scaling = 0;
    // Hints appear in the status line of the editor (flag_use_hint1).
    uint8_t status_line_hints = 1;
    // Hints also pop up as tool tips (flag_use_hins1).
    uint8_t popup_hints = 0;
    // Fast file access: exclusive sharing as the default open mode (flag_nt_file1).
    uint8_t fast_file_access = 0;
    // The sub icon is shown on the desktop (flag_use_sub1).
    uint8_t use_sub_icon = 0;
    // No run log TAV.LOG is written (flag_not_log1; a key of our own, absent means 0).
    uint8_t no_run_log = 0;
    // The bounds of the kept output (keys of our own, read only): a launch's file in
    // kilobytes (out_limit_kb1) and TAV.OUT in all in megabytes (out_total_mb1); 0 when
    // absent, no number or not above 0, which gives the defaults.
    int32_t output_file_kilobytes = 0;
    int32_t output_total_megabytes = 0;
    // A failed launch ends a watch (flag_watch_err1; ours, absent means 0: the watch goes on).
    uint8_t watch_ends_on_error = 0;
    // Seconds a watched file written without being closed must stay unchanged before it is
    // launched (watch_settle1; ours, 0 to 3600, default 2).
    int16_t watch_settle_seconds = 2;
    // Seconds Slurm may leave TAV's queries unanswered before a run on it fails
    // (slurm_down_s1; ours, read only, 1 to 86400, default 120).
    int32_t slurm_down_seconds = 120;
    // Size of the engine's buffer in kilobytes (buffersize1).
    int16_t buffer_kilobytes = 2;
    // Size of each file of the run log in kilobytes (log_kb1, a key of our own that TAV reads
    // but never writes: 10240, 10 MiB, when absent; at least 16).
    int32_t run_log_kilobytes = 10240;
    // Number of data sets in TAV.DAT (max_datanum1), 0 to kDataSetCountHigh as read; start-up
    // lowers it to the records the file holds.
    int16_t data_set_count = 1;
    // Language of the screen (language1): 0 as the desktop, 1 Japanese, 2 English
    // (app/core/language.h); it takes effect at the next start.
    int16_t language = 0;
};

// The flags of section option: the TAV.INI key, the field and its default, in the order in
// which they are read, written and shown by the options dialog.
struct SettingsFlag {
    const char* key;
    uint8_t AppSettings::*field;
    uint8_t default_value;
};
inline constexpr std::size_t kSettingsFlagCount = 19;
extern const std::array<SettingsFlag, kSettingsFlagCount> kSettingsFlags;

// The layout of a TAV.INI, by the markers of its section TAV (sysver, trgver, progver_h,
// progver_l): 1, 1 and the program's version (app/core/version.h) for the current layout,
// 1, 1, 1, 0 for the previous one, which start-up migrates.
enum class IniLayout { Current, Previous, Other };
IniLayout ini_layout(const IniFile& ini);
// Writes the markers of the current layout (in one batch with what the caller writes).
void write_layout_markers(IniFile& ini);

// The language setting as start-up reads it, before any window exists.
int16_t read_language_setting(const IniFile& ini);

// The main window's size where TAV.INI names none: room for the list of data sets and the
// status of the run below the menu.
constexpr int16_t kMainWindowDefaultWidth = 760;
constexpr int16_t kMainWindowDefaultHeight = 440;

// The most data sets: what the editor's number field can name.
inline constexpr int kDataSetCountHigh = 9999;

// What load_settings and save_settings need of the main window.
class WindowGeometry {
public:
    virtual ~WindowGeometry() = default;
    virtual void set_top(int v) = 0;
    virtual void set_left(int v) = 0;
    virtual void set_width(int v) = 0;
    virtual void set_height(int v) = 0;
    virtual int top() const = 0;
    virtual int left() const = 0;
    virtual int width() const = 0;
    virtual int height() const = 0;
    // Multiplies positions, sizes and font heights by numerator / denominator.
    virtual void scale(int numerator, int denominator) = 0;
};

// Colour from a colour name ("clTeal", "clBtnFace", ...) or an integer (red in the low byte).
// False when the text is neither.
bool colour_from_text(std::string_view text, uint32_t& colour);

// Writes option/max_datanum1 alone, at once (throws IniWriteError), so a data set stored
// behind the last is counted even when the program ends without a normal close.
void save_data_set_count(IniFile& ini, const AppSettings& settings);
// The settings from ini, the window rescaled from the stored pixels per inch to the screen's
// (window may be null).
void load_settings(IniFile& ini, AppSettings& settings, const ScreenMetrics& screen,
                   WindowGeometry* window);
// The settings and the screen's measures to ini; throws IniWriteError.
void save_settings(IniFile& ini, const AppSettings& settings, const ScreenMetrics& screen,
                   const WindowGeometry* window);
// The sub icon's position (section other); nothing happens when position is null.
void load_sub_icon_position(IniFile& ini, WindowGeometry* sub_icon);
void save_sub_icon_position(IniFile& ini, const WindowGeometry* sub_icon);

}  // namespace tav
