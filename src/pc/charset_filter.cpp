// CP437 to UTF-8 on the way to the caller, escape sequences left alone.
#include "pc/charset_filter.h"

#include "pc/ansi_sequence.h"
#include "pc/ascii.h"
#include "pc/cp437.h"

namespace pc {

namespace {

constexpr uint8_t FIRST_PRINTABLE = 0x20;
constexpr uint8_t LAST_PRINTABLE = 0x7E;

bool charset_acted_on(uint8_t byte) {
    switch (byte) {
        case 0x00:
        case ASCII_BEL:
        case ASCII_BS:
        case ASCII_TAB:
        case ASCII_LF:
        case ASCII_FF:
        case ASCII_CR:
        case ASCII_ESC:
            return true;
        default:
            return false;
    }
}

size_t utf8_put(char32_t code_point, uint8_t out[CHARSET_OUT_MAX]) {
    if (code_point < 0x80) {
        out[0] = uint8_t(code_point);
        return 1;
    }
    if (code_point < 0x800) {
        out[0] = uint8_t(0xC0 | (code_point >> 6));
        out[1] = uint8_t(0x80 | (code_point & 0x3F));
        return 2;
    }
    out[0] = uint8_t(0xE0 | (code_point >> 12));
    out[1] = uint8_t(0x80 | ((code_point >> 6) & 0x3F));
    out[2] = uint8_t(0x80 | (code_point & 0x3F));
    return 3;
}

}  // namespace

size_t Utf8Encoder::glyph(uint8_t byte, uint8_t out[CHARSET_OUT_MAX]) {
    if (charset_acted_on(byte) || (byte >= FIRST_PRINTABLE && byte <= LAST_PRINTABLE)) {
        out[0] = byte;
        return 1;
    }
    return utf8_put(cp437_to_unicode(byte), out);
}

// A sequence ends where the console ends it; its printable bytes go out
// as they are, and any other byte in it (a high byte after ESC, say) is
// still a glyph to a UTF-8 terminal.
size_t Utf8Encoder::feed(uint8_t byte, uint8_t out[CHARSET_OUT_MAX]) {
    bool in_sequence = scan_.in_sequence(byte);
    if (in_sequence && byte >= FIRST_PRINTABLE && byte <= LAST_PRINTABLE) {
        out[0] = byte;
        return 1;
    }
    return glyph(byte, out);
}

}  // namespace pc
