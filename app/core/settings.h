// TAV.INI: the profile-file layer (IniFile) and the in-memory settings (AppSettings).
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tav {

// A failed write of the settings file; what() is "<path> に書き込めません" (code page 932).
class IniWriteError : public std::runtime_error {
public:
    explicit IniWriteError(const std::string& path);
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Integer notation of the settings file: "0x" hex, or blanks, optional sign, decimal digits
// or "$" and hex digits, nothing after, within 32 bits. False when the text is none of these.
bool parse_ini_integer(std::string_view text, int32_t& value);

// Access to one profile file. Sections and keys compare without ASCII case; values are at
// most 255 bytes; every line that a write does not change is kept byte for byte; each
// write replaces the file atomically and throws IniWriteError when it fails.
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

private:
    std::string content_for_write() const;
    void store(std::string content);

    std::string path_;
    int batch_depth_ = 0;
    bool batch_changed_ = false;
    std::string batch_content_;
};

struct AppSettings {
    uint32_t panel_colour = 0x808000;  // clTeal, red in the low byte
    int16_t stored_ppe = 96;
    int16_t val_suf_app1 = 0;
    uint8_t flag_wat_app1 = 0;
    uint8_t flag_run_err1 = 0;
    uint8_t flag_not_cof1 = 0;
    uint8_t flag_chg_atr1 = 0;
    uint8_t flag_not_bep1 = 0;
    uint8_t flag_not_mes1 = 0;
    uint8_t flag_not_ico1 = 0;
    uint8_t flag_adr_chg1 = 0;
    uint8_t flag_adm_ssp1 = 0;
    uint8_t flag_acover1 = 0;
    uint8_t flag_not_dtl1 = 0;
    uint8_t flag_not_anime1 = 0;
    uint8_t flag_not_afc1 = 0;
    uint8_t flag_use_hint1 = 1;
    uint8_t flag_use_hins1 = 0;
    uint8_t flag_nt_file1 = 0;
    uint8_t flag_use_sub1 = 0;
    int16_t buffersize1 = 2;
    int16_t max_datanum1 = 1;
};

AppSettings& app_settings();

// The IniFile of the running program (created at start-up on ini_path).
IniFile* ini_file();
void set_ini_file(std::unique_ptr<IniFile> file);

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

void load_settings(IniFile& ini, WindowGeometry* window);        // window may be null
void save_settings(IniFile& ini, const WindowGeometry* window);  // throws IniWriteError
// The sub icon's position (section other); nothing happens when position is null.
void load_sub_icon_position(IniFile& ini, WindowGeometry* sub_icon);
void save_sub_icon_position(IniFile& ini, const WindowGeometry* sub_icon);

}  // namespace tav
