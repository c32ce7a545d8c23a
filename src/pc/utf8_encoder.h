// The caller's bytes on their way out in UTF-8: each byte that stands for
// a CP437 glyph goes out as that glyph's UTF-8 form, while the bytes a
// terminal acts on (NUL, BEL, BS, TAB, LF, FF, CR) and every escape
// sequence, from its ESC to its final byte, pass unchanged. The other
// control bytes and 7Fh are glyphs on the PC's screen (smileys, arrows,
// the house), so they go out as those glyphs, as the sysop's view draws them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pc {

// Room for one byte's output: a glyph takes at most three UTF-8 bytes.
constexpr size_t CHARSET_OUT_MAX = 3;

// A code point of the Basic Multilingual Plane (every CP437 glyph is one)
// as UTF-8; returns how many bytes it took.
constexpr size_t utf8_encode(char32_t code_point, uint8_t out[CHARSET_OUT_MAX]) {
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

// What a UTF-8 terminal is sent for a byte outside a sequence, made once
// for all 256: the byte itself where the terminal acts on it or it is
// printable ASCII, else its CP437 glyph in UTF-8.
struct Utf8Glyph {
    uint8_t bytes[CHARSET_OUT_MAX] = {};
    uint8_t length = 0;
};
static_assert(sizeof(Utf8Glyph) == CHARSET_OUT_MAX + 1, "copied whole, four bytes at once");
const Utf8Glyph& utf8_glyph(uint8_t byte);

// The encoder needs no memory of what came before: a sequence's bytes
// are ESC and printable ASCII, which every glyph table entry passes as
// they are.
class Utf8Encoder {
  public:
    // Writes the bytes for one byte of the door's into out; returns how many.
    size_t feed(uint8_t byte, uint8_t out[CHARSET_OUT_MAX]);
};

// The same for count bytes at once, as a line's encoder: out takes up to
// CHARSET_OUT_MAX a byte and one more (each glyph is copied four bytes at
// once). Returns how many bytes of out are the glyphs'.
size_t utf8_encode_run(const uint8_t* bytes, size_t count, uint8_t* out);

}  // namespace pc
