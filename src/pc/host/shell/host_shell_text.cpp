// What the sysop's shell writes, as the bytes the PC console shows.
//
// Escape sequences are plain ASCII and pass untouched; they are only read
// far enough to follow SGR 12 and SGR 10, because in the alternate set a
// program sends CP437 box and block bytes that could happen to look like
// UTF-8 (a line and a corner, C4h BFh, would read as one letter).
#include "pc/host/shell/host_shell_text.h"

#include <algorithm>

#include "pc/ansi_sequence.h"
#include "pc/ascii.h"
#include "pc/cp437.h"

namespace pc::host {

namespace {

constexpr uint8_t UNSHOWABLE = '?';
constexpr int SGR_RESET = 0;
constexpr int SGR_PRIMARY_SET = 10;
constexpr int SGR_ALTERNATE_SET = 12;
// Parameters are only compared with small numbers; the cap keeps a long
// run of digits from overflowing.
constexpr int SGR_VALUE_CAP = 1000;

// Glyphs whose CP437 byte the console would carry out as a control (an
// arrow that is ESC, a note that is CR): they cannot be shown that way.
bool console_acts_on(uint8_t byte) {
    switch (byte) {
        case ASCII_BEL:
        case ASCII_BS:
        case ASCII_TAB:
        case ASCII_LF:
        case ASCII_CR:
        case ASCII_ESC:
            return true;
        default:
            return false;
    }
}

bool is_continuation(uint8_t byte) {
    return (byte & 0xC0) == 0x80;
}

// The range the second byte of a sequence must lie in: it rules out
// overlong forms, UTF-16 surrogates and code points past U+10FFFF.
bool second_byte_fits(uint8_t lead, uint8_t byte) {
    switch (lead) {
        case 0xE0:
            return byte >= 0xA0 && byte <= 0xBF;
        case 0xED:
            return byte >= 0x80 && byte <= 0x9F;
        case 0xF0:
            return byte >= 0x90 && byte <= 0xBF;
        case 0xF4:
            return byte >= 0x80 && byte <= 0x8F;
        default:
            return is_continuation(byte);
    }
}

}  // namespace

void ShellText::feed(std::string_view bytes, std::string& out) {
    for (char byte : bytes)
        feed_byte(uint8_t(byte), out);
}

void ShellText::flush(std::string& out) {
    out.append(reinterpret_cast<const char*>(pending_), size_t(pending_size_));
    pending_size_ = 0;
}

void ShellText::feed_byte(uint8_t byte, std::string& out) {
    if (pending_size_ > 0) {
        utf8_continue(byte, out);
        return;
    }
    if (mode_ == mode::text)
        text_byte(byte, out);
    else
        sequence_byte(byte, out);
}

void ShellText::text_byte(uint8_t byte, std::string& out) {
    if (byte == ASCII_ESC) mode_ = mode::escape;
    if (byte < 0x80 || alternate_)
        out += char(byte);
    else
        utf8_start(byte, out);
}

void ShellText::sequence_byte(uint8_t byte, std::string& out) {
    if (mode_ == mode::escape) {
        out += char(byte);
        switch (escape_byte_kind(byte)) {
            case escape_byte::opens_csi:
                mode_ = mode::csi;
                csi_private_ = false;
                sgr_value_ = 0;
                sgr_alternate_ = alternate_;
                break;
            case escape_byte::escape_again:
                break;
            case escape_byte::ends:
                mode_ = mode::text;
                break;
        }
        return;
    }
    switch (csi_byte_kind(byte)) {
        case csi_byte::digit:
            sgr_value_ = std::min(sgr_value_ * 10 + (byte - '0'), SGR_VALUE_CAP);
            out += char(byte);
            break;
        case csi_byte::separator:
            sgr_parameter_end();
            out += char(byte);
            break;
        case csi_byte::private_marker:
            csi_private_ = true;
            out += char(byte);
            break;
        case csi_byte::intermediate:
            out += char(byte);  // the console judges the sequence
            break;
        case csi_byte::final_byte:
            sgr_parameter_end();
            if (byte == 'm' && !csi_private_) alternate_ = sgr_alternate_;
            mode_ = mode::text;
            out += char(byte);
            break;
        case csi_byte::breaks_off:
            // The console takes the byte as text; so do we.
            mode_ = mode::text;
            text_byte(byte, out);
            break;
    }
}

void ShellText::sgr_parameter_end() {
    if (sgr_value_ == SGR_RESET || sgr_value_ == SGR_PRIMARY_SET) sgr_alternate_ = false;
    if (sgr_value_ == SGR_ALTERNATE_SET) sgr_alternate_ = true;
    sgr_value_ = 0;
}

void ShellText::utf8_start(uint8_t byte, std::string& out) {
    if (byte >= 0xC2 && byte <= 0xDF) {
        pending_needed_ = 2;
        code_point_ = byte & 0x1F;
    } else if (byte >= 0xE0 && byte <= 0xEF) {
        pending_needed_ = 3;
        code_point_ = byte & 0x0F;
    } else if (byte >= 0xF0 && byte <= 0xF4) {
        pending_needed_ = 4;
        code_point_ = byte & 0x07;
    } else {
        out += char(byte);  // cannot begin UTF-8: a CP437 byte of its own
        return;
    }
    pending_[0] = byte;
    pending_size_ = 1;
}

void ShellText::utf8_continue(uint8_t byte, std::string& out) {
    bool fits = pending_size_ == 1 ? second_byte_fits(pending_[0], byte) : is_continuation(byte);
    if (!fits) {
        // Not UTF-8 after all: what was kept goes out as CP437, and this
        // byte starts afresh.
        flush(out);
        feed_byte(byte, out);
        return;
    }
    pending_[pending_size_++] = byte;
    code_point_ = code_point_ << 6 | (byte & 0x3F);
    if (pending_size_ < pending_needed_) return;
    pending_size_ = 0;
    uint8_t shown = UNSHOWABLE;
    if (!cp437_from_unicode(code_point_, shown) || console_acts_on(shown)) shown = UNSHOWABLE;
    out += char(shown);
}

}  // namespace pc::host
