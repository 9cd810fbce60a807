// Code page 932 conversion through iconv ("CP932" keeps 0x5C as the backslash).
#include <errno.h>
#include <iconv.h>

#include <algorithm>

#include "platform/internal.h"
#include "platform/platform.h"

namespace platform {
namespace {

class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    ~Converter() {
        if (valid()) iconv_close(cd_);
    }
    bool valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // Converts in as far as it can; gives the number of input bytes consumed and sets
    // ok to false when an invalid or incomplete sequence stopped it.
    std::size_t convert(std::string_view in, std::string& out, bool& ok) {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);  // back to the initial state
        char* src = const_cast<char*>(in.data());
        std::size_t src_left = in.size();
        ok = true;
        while (src_left > 0) {
            char buffer[1024];
            char* dst = buffer;
            std::size_t dst_left = sizeof buffer;
            std::size_t r = iconv(cd_, &src, &src_left, &dst, &dst_left);
            out.append(buffer, static_cast<std::size_t>(dst - buffer));
            if (r == static_cast<std::size_t>(-1) && errno != E2BIG) {
                ok = false;
                break;
            }
        }
        return in.size() - src_left;
    }

private:
    iconv_t cd_;
};

Converter& to_utf8() {
    thread_local Converter converter("UTF-8", "CP932");
    return converter;
}

Converter& from_utf8() {
    thread_local Converter converter("CP932", "UTF-8");
    return converter;
}

bool is_ascii(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool is_trail_byte(unsigned char c) { return c >= 0x40 && c <= 0xFC && c != 0x7F; }

}  // namespace

bool cp932_to_utf8(std::string_view cp932, std::string& utf8) {
    utf8.clear();
    if (is_ascii(cp932)) {
        utf8.assign(cp932);
        return true;
    }
    Converter& converter = to_utf8();
    if (!converter.valid()) return false;
    bool ok = false;
    converter.convert(cp932, utf8, ok);
    return ok;
}

bool utf8_to_cp932(std::string_view utf8, std::string& cp932) {
    cp932.clear();
    if (is_ascii(utf8)) {
        cp932.assign(utf8);
        return true;
    }
    Converter& converter = from_utf8();
    if (!converter.valid()) return false;
    bool ok = false;
    converter.convert(utf8, cp932, ok);
    return ok;
}

namespace detail {

bool host_text_to_cp932(std::string_view host_text, std::string& cp932) {
    // Several code points share one code page 932 form; only the one that converts back
    // names the same file.
    std::string back;
    if (!utf8_to_cp932(host_text, cp932) || !cp932_to_utf8(cp932, back) || back != host_text) {
        cp932.clear();
        return false;
    }
    return true;
}

bool host_name_to_cp932(std::string_view host_name, std::string& cp932) {
    // A backslash is a separator to the system, never part of a name.
    if (host_name.find('\\') != std::string_view::npos) {
        cp932.clear();
        return false;
    }
    return host_text_to_cp932(host_name, cp932);
}

}  // namespace detail

std::string cp932(std::string_view utf8_literal) {
    std::string out;
    if (!utf8_to_cp932(utf8_literal, out)) out.assign(utf8_literal);
    return out;
}

std::string utf8(std::string_view cp932_text) {
    std::string out;
    if (is_ascii(cp932_text)) return std::string(cp932_text);
    Converter& converter = to_utf8();
    while (!cp932_text.empty()) {
        bool ok = false;
        std::size_t used = converter.valid() ? converter.convert(cp932_text, out, ok) : 0;
        if (ok) break;
        cp932_text.remove_prefix(used);
        // One replacement per bad character: a lead byte takes its trail byte with it.
        std::size_t bad = 1;
        if (cp932_text.size() >= 2 && is_lead_byte(static_cast<unsigned char>(cp932_text[0])) &&
            is_trail_byte(static_cast<unsigned char>(cp932_text[1])))
            bad = 2;
        out += "\xEF\xBF\xBD";
        cp932_text.remove_prefix(std::min(bad, cp932_text.size()));
    }
    return out;
}

}  // namespace platform
