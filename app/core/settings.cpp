#include "app/core/settings.h"

#include "app/core/paths.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "app/core/language.h"
#include "app/core/paths.h"
#include "app/core/text.h"
#include "app/core/version.h"
#include "platform/platform.h"

namespace tav {

namespace {

constexpr std::size_t kMaxName = 127;
constexpr std::size_t kMaxValue = 255;
constexpr uint32_t kTeal = 0x808000;

std::string write_error_text(const std::string& path) {
    std::string text = screen_text("tav::Settings", "%s に書き込めません");
    text.replace(text.find("%s"), 2, path);
    return text;
}

// ------------------------------------------------------------------ file layout

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string_view trim(std::string_view text) {
    while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
    return text;
}

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Names compare without ASCII case, cut to 127 bytes; the trail byte of a double-byte
// character is never folded.
bool names_equal(std::string_view a, std::string_view b) {
    a = a.substr(0, kMaxName);
    b = b.substr(0, kMaxName);
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); i += char_length(a, i)) {
        if (char_length(a, i) == 2) {
            if (a.substr(i, 2) != b.substr(i, 2)) return false;
        } else if (ascii_lower(a[i]) != ascii_lower(b[i])) {
            return false;
        }
    }
    return true;
}

// What is written as a name or a value: one line of text, so that no text can add lines
// or sections of its own.
std::string one_line(std::string_view text, std::size_t limit = std::string_view::npos) {
    std::size_t end = text.find_first_of("\r\n");
    return std::string(text.substr(0, std::min(end, limit)));
}

// The name of a section header line, or false when the line is none.
bool section_name(std::string_view line, std::string_view& name) {
    line = trim(line);
    if (line.empty() || line.front() != '[') return false;
    for (std::size_t i = 1; i < line.size(); i += char_length(line, i)) {
        if (line[i] == ']') {
            name = trim(line.substr(1, i - 1));
            return true;
        }
    }
    return false;
}

// The key of a value line and where its '=' stands, or false when the line is none.
bool key_of(std::string_view line, std::string_view& key, std::size_t& equals) {
    equals = line.find('=');  // '=' is never the trail byte of a double-byte character
    if (equals == std::string_view::npos) return false;
    key = trim(line.substr(0, equals));
    return !key.empty();
}

bool is_header(std::string_view line) {
    std::string_view name;
    return section_name(line, name);
}

constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

}  // namespace

// The lines of a file, as spans of one buffer: the content as read, then the texts that
// writes put in. Header lines are listed apart, so a lookup passes the sections, not every
// line.
struct IniFile::Text {
    struct Line {
        std::size_t offset = 0;
        std::size_t length = 0;
        uint8_t eol = 0;  // 0 none (a last line without one), 1 "\n", 2 "\r\n"
    };
    std::string bytes;
    std::vector<Line> lines;
    std::vector<std::size_t> headers;  // indices of the section header lines, in order

    static Text parse(std::string content) {
        Text text;
        text.bytes = std::move(content);
        const std::string_view all = text.bytes;
        std::size_t at = 0;
        while (at < all.size()) {
            const std::size_t lf = all.find('\n', at);
            Line line{at, 0, 0};
            if (lf == std::string_view::npos) {
                line.length = all.size() - at;
                at = all.size();
            } else {
                const bool crlf = lf > at && all[lf - 1] == '\r';
                line.length = (crlf ? lf - 1 : lf) - at;
                line.eol = crlf ? 2 : 1;
                at = lf + 1;
            }
            if (is_header(all.substr(line.offset, line.length)))
                text.headers.push_back(text.lines.size());
            text.lines.push_back(line);
        }
        return text;
    }

    std::string_view line(std::size_t i) const {
        return std::string_view(bytes).substr(lines[i].offset, lines[i].length);
    }
    static std::string_view eol_text(uint8_t eol) {
        return eol == 2 ? "\r\n" : eol == 1 ? "\n" : "";
    }
    // The line break used for lines that a write adds: the file's own, CR LF for a new file.
    uint8_t added_eol() const {
        for (const Line& line : lines)
            if (line.eol != 0) return line.eol;
        return 2;
    }

    std::string join() const {
        std::size_t size = 0;
        for (const Line& l : lines) size += l.length + l.eol;
        std::string content;
        content.reserve(size);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            content += line(i);
            content += eol_text(lines[i].eol);
        }
        return content;
    }

    std::size_t find_section(std::string_view section, std::size_t from = 0) const {
        for (auto it = std::lower_bound(headers.begin(), headers.end(), from); it != headers.end();
             ++it) {
            std::string_view name;
            if (section_name(line(*it), name) && names_equal(name, section)) return *it;
        }
        return kNone;
    }
    std::size_t section_end(std::size_t header) const {
        auto next = std::upper_bound(headers.begin(), headers.end(), header);
        return next != headers.end() ? *next : lines.size();
    }
    std::size_t find_key(std::size_t header, std::size_t end, std::string_view key,
                         std::size_t& equals) const {
        for (std::size_t i = header + 1; i < end; ++i) {
            std::string_view name;
            if (key_of(line(i), name, equals) && names_equal(name, key)) return i;
        }
        return kNone;
    }

    // Puts text in as line i (a new line before i when insert), keeping the header list.
    void set_line(std::size_t i, std::string_view text, bool insert, uint8_t eol) {
        const Line line{bytes.size(), text.size(), eol};
        bytes += text;
        auto at = std::lower_bound(headers.begin(), headers.end(), i);
        if (insert) {
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(i), line);
            for (auto it = at; it != headers.end(); ++it) ++*it;
        } else {
            lines[i] = line;
            if (at != headers.end() && *at == i) at = headers.erase(at);
        }
        if (is_header(text)) headers.insert(at, i);
    }
    void erase_lines(std::size_t from, std::size_t to) {
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(from),
                    lines.begin() + static_cast<std::ptrdiff_t>(to));
        headers.clear();
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (is_header(line(i))) headers.push_back(i);
    }
};

namespace {

// The text of the file last read, while the file keeps its stamp: every IniFile of the path
// shares it.
struct ReadFile {
    std::string path;
    platform::FileStamp stamp;
    std::shared_ptr<const IniFile::Text> text;
};
// Shared by every IniFile of the process: a file read once is not read again by another
// IniFile of the same path while it stays the same.
ReadFile& last_read() {
    static ReadFile file;
    return file;
}

// A file written within the last second may be written again within the same tick of the
// file system's clock, with the same size, and keep its stamp: it is read again each time
// until it has settled.
bool settled(const platform::FileStamp& stamp) {
    using namespace std::chrono;
    constexpr int64_t kSettledNs = 1'000'000'000;
    const int64_t now = duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count();
    return now - stamp.modified_ns >= kSettledNs;
}

}  // namespace

IniWriteError::IniWriteError(const std::string& path)
    : std::runtime_error(write_error_text(path)), path_(path) {}

namespace {

// Digits of base (10 or 16) with a sign, within 32 bits; nothing when a byte is no digit.
std::optional<int32_t> digits_value(std::string_view digits, int base, bool negative) {
    if (digits.empty()) return std::nullopt;
    int64_t magnitude = 0;
    for (char c : digits) {
        int digit = -1;
        if (c >= '0' && c <= '9') digit = c - '0';
        if (base == 16 && ascii_lower(c) >= 'a' && ascii_lower(c) <= 'f')
            digit = ascii_lower(c) - 'a' + 10;
        if (digit < 0) return std::nullopt;
        magnitude = magnitude * base + digit;
        if (magnitude > int64_t{1} << 31) return std::nullopt;  // beyond every 32-bit value
    }
    const int64_t value = negative ? -magnitude : magnitude;
    if (value > std::numeric_limits<int32_t>::max() || value < std::numeric_limits<int32_t>::min())
        return std::nullopt;
    return static_cast<int32_t>(value);
}

}  // namespace

std::optional<int32_t> parse_integer(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && is_blank(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int base = 10;
    if (i < text.size() && text[i] == '$') {
        base = 16;
        ++i;
    }
    return digits_value(text.substr(i), base, negative);
}

bool parse_ini_integer(std::string_view text, int32_t& value) {
    std::optional<int32_t> parsed;
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        parsed = digits_value(text.substr(2), 16, false);
    } else {
        parsed = parse_integer(text);
    }
    if (!parsed) return false;
    value = *parsed;
    return true;
}

// ----------------------------------------------------------------------- IniFile

IniFile::IniFile(std::string path) : path_(std::move(path)) {}

IniFile::Snapshot::Snapshot(const IniFile& ini) : ini_(ini), outermost_(!ini.snapshot_open_) {
    ini_.snapshot_open_ = true;
}

IniFile::Snapshot::~Snapshot() {
    if (!outermost_) return;
    ini_.snapshot_open_ = false;
    ini_.snapshot_text_.reset();
}

std::shared_ptr<const IniFile::Text> IniFile::current() const {
    if (batch_depth_ > 0) return batch_text_;
    if (snapshot_open_ && snapshot_text_) return *snapshot_text_;
    std::shared_ptr<const Text> text = read_current();
    if (snapshot_open_) snapshot_text_ = text;
    return text;
}

std::shared_ptr<const IniFile::Text> IniFile::read_current() const {
    ReadFile& cached = last_read();
    platform::FileStamp stamp;
    if (cached.text && cached.path == path_ && platform::file_stamp(path_, stamp) &&
        stamp == cached.stamp)
        return cached.text;
    std::string content;
    std::optional<platform::FileStamp> read_stamp;
    if (!platform::read_file(path_, content, &read_stamp)) return nullptr;
    auto text = std::make_shared<const Text>(Text::parse(std::move(content)));
    if (read_stamp && settled(*read_stamp))
        cached = {path_, *read_stamp, text};
    else if (cached.path == path_)
        cached = {};
    return text;
}

// A file that exists but cannot be read or is read-only is never replaced.
IniFile::Text IniFile::text_for_write() const {
    if (batch_depth_ > 0) return *batch_text_;
    uint8_t attributes = 0;
    if (!platform::get_attributes(path_, attributes)) return {};
    if ((attributes & (platform::kAttrReadOnly | platform::kAttrDirectory)) != 0)
        throw IniWriteError(path_);
    // The file as it is now, also during a snapshot: a write never undoes another's change.
    std::shared_ptr<const Text> text = read_current();
    if (!text) throw IniWriteError(path_);
    return *text;
}

void IniFile::store(Text text) {
    if (batch_depth_ > 0) {
        *batch_text_ = std::move(text);
        batch_changed_ = true;
        return;
    }
    std::string content = text.join();
    ReadFile& cached = last_read();
    if (cached.path == path_) cached = {};
    if (!platform::write_file_atomic(path_, content)) throw IniWriteError(path_);
    // What was written is what the next read would find: no need to read it back.
    auto written = std::make_shared<const Text>(Text::parse(std::move(content)));
    if (snapshot_open_) snapshot_text_ = written;
    platform::FileStamp stamp;
    if (platform::file_stamp(path_, stamp)) cached = {path_, stamp, written};
}

IniFile::Batch::Batch(IniFile& ini) : ini_(ini) {
    if (ini_.batch_depth_ == 0) {
        ini_.batch_text_ = std::make_shared<Text>(ini_.text_for_write());
        ini_.batch_changed_ = false;
    }
    ++ini_.batch_depth_;
}

void IniFile::Batch::commit() {
    if (!open_) return;
    open_ = false;
    if (--ini_.batch_depth_ > 0) return;
    std::shared_ptr<Text> text = std::move(ini_.batch_text_);
    if (ini_.batch_changed_) ini_.store(std::move(*text));
}

IniFile::Batch::~Batch() {
    if (!open_) return;
    // Abandoned (an exception is on its way): nothing reaches the file.
    if (--ini_.batch_depth_ == 0) {
        ini_.batch_text_.reset();
        ini_.batch_changed_ = false;
    }
}

std::string IniFile::read_string(std::string_view section, std::string_view key,
                                 std::string_view default_text) const {
    std::string fallback(default_text.substr(0, kMaxValue));
    const std::shared_ptr<const Text> text = current();
    if (!text) return fallback;
    const std::size_t header = text->find_section(section);
    if (header == kNone) return fallback;
    std::size_t equals = 0;
    const std::size_t line = text->find_key(header, text->section_end(header), key, equals);
    if (line == kNone) return fallback;
    return std::string(text->line(line).substr(equals + 1, kMaxValue));
}

int32_t IniFile::read_integer(std::string_view section, std::string_view key,
                              int32_t default_value) const {
    int32_t value = 0;
    return parse_ini_integer(read_string(section, key, ""), value) ? value : default_value;
}

uint8_t IniFile::read_bool(std::string_view section, std::string_view key,
                           uint8_t default_value) const {
    return read_integer(section, key, default_value != 0 ? 1 : 0) != 0 ? 1 : 0;
}

void IniFile::write_string(std::string_view section, std::string_view key, std::string_view text) {
    const std::string section_text = one_line(section, kMaxName);
    const std::string key_text = one_line(key, kMaxName);
    const std::string value = one_line(text);

    Text content = text_for_write();
    const uint8_t eol = content.added_eol();
    auto& lines = content.lines;
    const std::size_t header = content.find_section(section_text);
    if (header == kNone) {
        if (!lines.empty() && lines.back().eol == 0) lines.back().eol = eol;
        content.set_line(lines.size(), "[" + section_text + "]", true, eol);
        content.set_line(lines.size(), key_text + "=" + value, true, eol);
    } else {
        const std::size_t end = content.section_end(header);
        std::size_t equals = 0;
        const std::size_t line = content.find_key(header, end, key_text, equals);
        if (line != kNone) {
            const std::string replaced =
                std::string(content.line(line).substr(0, equals + 1)) + value;
            content.set_line(line, replaced, false, lines[line].eol);
        } else {
            // Behind the section's last line that is not blank, so that blank lines before
            // the next section stay where they are.
            std::size_t last = end - 1;
            while (last > header && trim(content.line(last)).empty()) --last;
            if (lines[last].eol == 0) lines[last].eol = eol;
            content.set_line(last + 1, key_text + "=" + value, true, eol);
        }
    }
    store(std::move(content));
}

void IniFile::write_integer(std::string_view section, std::string_view key, int32_t value) {
    write_string(section, key, std::to_string(value));
}

void IniFile::write_bool(std::string_view section, std::string_view key, uint8_t value) {
    write_string(section, key, value != 0 ? "1" : "0");
}

void IniFile::erase_section(std::string_view section) {
    Text content = text_for_write();
    bool erased = false;
    for (std::size_t header = content.find_section(section); header != kNone;
         header = content.find_section(section, header)) {
        content.erase_lines(header, content.section_end(header));
        erased = true;
    }
    if (erased) store(std::move(content));
}

// ---------------------------------------------------------------------- settings

namespace {

struct NamedColour {
    const char* name;
    uint32_t colour;  // red in the low byte
};

constexpr NamedColour kColours[] = {
    {"clBlack", 0x000000},
    {"clMaroon", 0x000080},
    {"clGreen", 0x008000},
    {"clOlive", 0x008080},
    {"clNavy", 0x800000},
    {"clPurple", 0x800080},
    {"clTeal", 0x808000},
    {"clGray", 0x808080},
    {"clSilver", 0xC0C0C0},
    {"clRed", 0x0000FF},
    {"clLime", 0x00FF00},
    {"clYellow", 0x00FFFF},
    {"clBlue", 0xFF0000},
    {"clFuchsia", 0xFF00FF},
    {"clAqua", 0xFFFF00},
    {"clWhite", 0xFFFFFF},
    // System colours, with the values of the classic desktop scheme.
    {"clScrollBar", 0xC0C0C0},
    {"clBackground", 0x808000},
    {"clActiveCaption", 0x800000},
    {"clInactiveCaption", 0x808080},
    {"clMenu", 0xC0C0C0},
    {"clWindow", 0xFFFFFF},
    {"clWindowFrame", 0x000000},
    {"clMenuText", 0x000000},
    {"clWindowText", 0x000000},
    {"clCaptionText", 0xFFFFFF},
    {"clActiveBorder", 0xC0C0C0},
    {"clInactiveBorder", 0xC0C0C0},
    {"clAppWorkSpace", 0x808080},
    {"clHighlight", 0x800000},
    {"clHighlightText", 0xFFFFFF},
    {"clBtnFace", 0xC0C0C0},
    {"clBtnShadow", 0x808080},
    {"clGrayText", 0x808080},
    {"clBtnText", 0x000000},
    {"clInactiveCaptionText", 0xC0C0C0},
    {"clBtnHighlight", 0xFFFFFF},
    {"cl3DDkShadow", 0x000000},
    {"cl3DLight", 0xC0C0C0},
    {"clInfoText", 0x000000},
    {"clInfoBk", 0xE1FFFF},
};

// A setting held in 16 bits keeps the low 16 bits of the value read.
int16_t read_16(const IniFile& ini, std::string_view section, std::string_view key,
                int16_t default_value) {
    return static_cast<int16_t>(
        static_cast<uint16_t>(ini.read_integer(section, key, default_value)));
}

}  // namespace

const std::array<SettingsFlag, kSettingsFlagCount> kSettingsFlags = {{
    {"flag_wat_app1", &AppSettings::wait_without_events, 0},
    {"flag_run_err1", &AppSettings::detect_run_errors, 0},
    {"flag_not_cof1", &AppSettings::skip_file_name_check, 0},
    {"flag_chg_atr1", &AppSettings::allow_attribute_change, 0},
    {"flag_not_bep1", &AppSettings::no_beep_after_run, 0},
    {"flag_not_mes1", &AppSettings::no_end_message, 0},
    {"flag_not_ico1", &AppSettings::no_minimise_during_run, 0},
    {"flag_adr_chg1", &AppSettings::allow_editing_during_run, 0},
    {"flag_adm_ssp1", &AppSettings::allow_force_stop, 0},
    {"flag_acover1", &AppSettings::auto_completion, 0},
    {"flag_not_dtl1", &AppSettings::no_confirm_before_run, 0},
    {"flag_not_anime1", &AppSettings::no_icon_animation, 0},
    {"flag_not_afc1", &AppSettings::no_auto_scaling, 0},
    {"flag_use_hint1", &AppSettings::status_line_hints, 1},
    {"flag_use_hins1", &AppSettings::popup_hints, 0},
    {"flag_nt_file1", &AppSettings::fast_file_access, 0},
    {"flag_use_sub1", &AppSettings::use_sub_icon, 0},
    {"flag_not_log1", &AppSettings::no_run_log, 0},
    {"flag_watch_err1", &AppSettings::watch_ends_on_error, 0},
}};

bool colour_from_text(std::string_view text, uint32_t& colour) {
    for (const NamedColour& named : kColours) {
        if (names_equal(named.name, text)) {
            colour = named.colour;
            return true;
        }
    }
    int32_t value = 0;
    if (!parse_ini_integer(text, value)) return false;
    colour = static_cast<uint32_t>(value);
    return true;
}

namespace {

struct LayoutMarkers {
    int32_t system, target, major, minor;
    bool operator==(const LayoutMarkers&) const = default;
};
constexpr LayoutMarkers kCurrentLayout{1, 1, kVersionMajor, kVersionMinor};
constexpr LayoutMarkers kPreviousLayout{1, 1, 1, 0};
static_assert(!(kCurrentLayout == kPreviousLayout), "the version must differ from the old layout");

}  // namespace

IniLayout ini_layout(const IniFile& ini) {
    const IniFile::Snapshot one_reading(ini);
    const LayoutMarkers markers{
        ini.read_integer("TAV", "sysver", -1), ini.read_integer("TAV", "trgver", -1),
        ini.read_integer("TAV", "progver_h", -1), ini.read_integer("TAV", "progver_l", -1)};
    if (markers == kCurrentLayout) return IniLayout::Current;
    if (markers == kPreviousLayout) return IniLayout::Previous;
    return IniLayout::Other;
}

void write_layout_markers(IniFile& ini) {
    IniFile::Batch batch(ini);
    ini.write_integer("TAV", "sysver", kCurrentLayout.system);
    ini.write_integer("TAV", "trgver", kCurrentLayout.target);
    ini.write_integer("TAV", "progver_h", kCurrentLayout.major);
    ini.write_integer("TAV", "progver_l", kCurrentLayout.minor);
    batch.commit();
}

int16_t read_language_setting(const IniFile& ini) { return read_16(ini, "option", "language1", 0); }

void load_settings(IniFile& ini, AppSettings& s, const ScreenMetrics& screen,
                   WindowGeometry* window) {
    const IniFile::Snapshot one_reading(ini);
    if (!colour_from_text(ini.read_string("color", "vp1", "clTeal"), s.panel_colour))
        s.panel_colour = kTeal;

    int16_t top = read_16(ini, "main", "top", 185);
    if (window != nullptr) window->set_top(top);
    int16_t left = read_16(ini, "main", "left", 194);
    if (window != nullptr) window->set_left(left);
    int16_t width = read_16(ini, "main", "width", kMainWindowDefaultWidth);
    if (window != nullptr) window->set_width(width);
    int16_t height = read_16(ini, "main", "height", kMainWindowDefaultHeight);
    if (window != nullptr) window->set_height(height);
    s.stored_ppe = read_16(ini, "main", "ppe", 96);

    s.window_stacking = read_16(ini, "option", "val_suf_app1", 0);
    for (const SettingsFlag& flag : kSettingsFlags)
        s.*flag.field = ini.read_bool("option", flag.key, flag.default_value);
    s.buffer_kilobytes = read_16(ini, "option", "buffersize1", 2);
    s.output_file_kilobytes = std::max(ini.read_integer("option", "out_limit_kb1", 0), 0);
    s.output_total_megabytes = std::max(ini.read_integer("option", "out_total_mb1", 0), 0);
    s.run_log_kilobytes =
        std::clamp<int32_t>(ini.read_integer("option", "log_kb1", 10240), 16, 1024 * 1024);
    // Limited, not cut to 16 bits: 40000 would wrap to a negative count, that is none.
    s.data_set_count = static_cast<int16_t>(
        std::clamp<int32_t>(ini.read_integer("option", "max_datanum1", 1), 0, kDataSetCountHigh));
    s.language = read_language_setting(ini);
    const int32_t settle = ini.read_integer("option", "watch_settle1", 2);
    s.watch_settle_seconds = settle >= 0 && settle <= 3600 ? static_cast<int16_t>(settle) : 2;
    const int32_t slurm_down = ini.read_integer("option", "slurm_down_s1", 120);
    s.slurm_down_seconds = slurm_down >= 1 && slurm_down <= 86400 ? slurm_down : 120;

    // A stored value of 0 or less names no display; scaling by it would be meaningless.
    int current_ppi = screen.current_ppi;
    if (s.no_auto_scaling == 0 && window != nullptr && s.stored_ppe > 0 &&
        current_ppi != s.stored_ppe)
        window->scale(current_ppi, s.stored_ppe);
}

void save_settings(IniFile& ini, const AppSettings& s, const ScreenMetrics& screen,
                   const WindowGeometry* window) {
    // One replacement of the file for the whole save: a failed or interrupted save leaves
    // the settings as they were, never half old and half new.
    IniFile::Batch batch(ini);
    if (window != nullptr) {
        ini.write_integer("main", "top", window->top());
        ini.write_integer("main", "left", window->left());
        ini.write_integer("main", "width", window->width());
        ini.write_integer("main", "height", window->height());
    }
    ini.write_integer("main", "fsf", screen.current_font_ascent);
    ini.write_integer("main", "ppe", screen.current_ppi);

    ini.write_integer("option", "val_suf_app1", s.window_stacking);
    for (const SettingsFlag& flag : kSettingsFlags)
        ini.write_bool("option", flag.key, s.*flag.field);
    ini.write_integer("option", "buffersize1", s.buffer_kilobytes);
    ini.write_integer("option", "max_datanum1", s.data_set_count);
    // A file that never named a language keeps its lines as they were.
    constexpr char kAbsent[] = "\x7f";
    if (s.language != 0 || ini.read_string("option", "language1", kAbsent) != kAbsent)
        ini.write_integer("option", "language1", s.language);
    batch.commit();
}

void save_data_set_count(IniFile& ini, const AppSettings& settings) {
    ini.write_integer("option", "max_datanum1", settings.data_set_count);
}

void load_sub_icon_position(IniFile& ini, WindowGeometry* sub_icon) {
    if (sub_icon == nullptr) return;
    int16_t top = read_16(ini, "other", "sub1_top", 400);
    int16_t left = read_16(ini, "other", "sub1_left", 400);
    sub_icon->set_top(top);
    sub_icon->set_left(left);
}

void save_sub_icon_position(IniFile& ini, const WindowGeometry* sub_icon) {
    if (sub_icon == nullptr) return;
    IniFile::Batch batch(ini);
    ini.write_integer("other", "sub1_top", sub_icon->top());
    ini.write_integer("other", "sub1_left", sub_icon->left());
    batch.commit();
}

}  // namespace tav
