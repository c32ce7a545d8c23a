// CP437 to UTF-8 on the way to the caller, escape sequences left alone.
#include "pc/charset_filter.h"

#include "pc/ascii.h"
#include "pc/cp437.h"

namespace pc {

namespace {

constexpr uint8_t ESC_CSI = '[';
// A control sequence's parameters and intermediates; its final byte lies
// in 40h-7Eh.
constexpr uint8_t CSI_FIRST_FINAL = 0x40;
constexpr uint8_t CSI_LAST_FINAL = 0x7E;
constexpr uint8_t CSI_FIRST_INNER = 0x20;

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
    if (byte == ASCII_ESC) state_ = state::escape;
    if (charset_acted_on(byte) || (byte >= 0x20 && byte < 0x7F)) {
        out[0] = byte;
        return 1;
    }
    return utf8_put(cp437_to_unicode(byte), out);
}

size_t Utf8Encoder::feed(uint8_t byte, uint8_t out[CHARSET_OUT_MAX]) {
    switch (state_) {
        case state::escape:
            // ESC [ opens a control sequence; any other byte ends a
            // two-byte one. A high byte is no part of a sequence at all.
            if (byte >= CSI_FIRST_INNER && byte <= CSI_LAST_FINAL) {
                state_ = byte == ESC_CSI ? state::sequence : state::text;
                out[0] = byte;
                return 1;
            }
            state_ = state::text;
            return glyph(byte, out);
        case state::sequence:
            if (byte >= CSI_FIRST_INNER && byte <= CSI_LAST_FINAL) {
                if (byte >= CSI_FIRST_FINAL) state_ = state::text;
                out[0] = byte;
                return 1;
            }
            state_ = state::text;
            return glyph(byte, out);
        case state::text:
            break;
    }
    return glyph(byte, out);
}

}  // namespace pc
