// CP437 to UTF-8 on the way to the caller, escape sequences left alone.
// Each byte's glyph is looked up, not worked out, and a run of text is
// copied glyph by glyph: a UTF-8 caller's screen costs little more than
// a CP437 one's.
#include "pc/utf8_encoder.h"

#include <array>
#include <cstring>

#include "pc/ascii.h"
#include "pc/cp437.h"

namespace pc {

namespace {

constexpr uint8_t FIRST_PRINTABLE = 0x20;
constexpr uint8_t LAST_PRINTABLE = 0x7E;
constexpr int GLYPH_COUNT = 256;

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

bool charset_printable(uint8_t byte) {
    return byte >= FIRST_PRINTABLE && byte <= LAST_PRINTABLE;
}

std::array<Utf8Glyph, GLYPH_COUNT> utf8_glyph_table() {
    std::array<Utf8Glyph, GLYPH_COUNT> table;
    for (int b = 0; b < GLYPH_COUNT; ++b) {
        auto byte = uint8_t(b);
        Utf8Glyph& glyph = table[size_t(b)];
        if (charset_acted_on(byte) || charset_printable(byte)) {
            glyph.length = 1;
            glyph.bytes[0] = byte;
        } else {
            glyph.length = uint8_t(utf8_encode(cp437_to_unicode(byte), glyph.bytes));
        }
    }
    return table;
}

// Made at start-up from the code point table, which is a constant.
const std::array<Utf8Glyph, GLYPH_COUNT> UTF8_GLYPHS = utf8_glyph_table();

}  // namespace

const Utf8Glyph& utf8_glyph(uint8_t byte) {
    return UTF8_GLYPHS[byte];
}

// A sequence's bytes pass as they are (ESC, then printable bytes up to
// its final byte), and so they do by the table: any other byte in one (a
// high byte after ESC, say) is still a glyph to a UTF-8 terminal, as it
// is outside. So no byte needs to know whether it is in a sequence.
size_t Utf8Encoder::feed(uint8_t byte, uint8_t out[CHARSET_OUT_MAX]) {
    const Utf8Glyph& glyph = UTF8_GLYPHS[byte];
    for (size_t i = 0; i < glyph.length; ++i)
        out[i] = glyph.bytes[i];
    return glyph.length;
}

namespace {

constexpr uint64_t EACH_BYTE = 0x0101010101010101ULL;
constexpr uint64_t TOP_BITS = 0x8080808080808080ULL;

// Eight bytes that are all printable ASCII (20h to 7Eh), each its own
// glyph: none has its top bit set, none becomes 80h or more when one is
// added (7Fh; a carry comes only from a byte with its top bit set), and
// none is below 20h. A word this says no to may still be; it goes byte
// by byte.
bool utf8_word_printable(uint64_t word) {
    uint64_t high = (word | (word + EACH_BYTE)) & TOP_BITS;
    uint64_t low = (word - EACH_BYTE * FIRST_PRINTABLE) & ~word & TOP_BITS;
    return (high | low) == 0;
}

// One glyph: the whole entry is copied whatever the glyph's length, and
// the next glyph writes over what was not this one's.
[[gnu::always_inline]] inline uint8_t* utf8_put_glyph(uint8_t byte, uint8_t* out) {
    const Utf8Glyph& glyph = UTF8_GLYPHS[byte];
    std::memcpy(out, &glyph, sizeof glyph);
    return out + glyph.length;
}

}  // namespace

// Text is mostly printable ASCII, which goes as it is: eight such bytes
// are copied at once, any other eight glyph by glyph.
size_t utf8_encode_run(const uint8_t* bytes, size_t count, uint8_t* out) {
    constexpr size_t WORD = sizeof(uint64_t);
    uint8_t* start = out;
    size_t i = 0;
    for (; count - i >= WORD; i += WORD) {
        uint64_t word;
        std::memcpy(&word, bytes + i, WORD);
        if (utf8_word_printable(word)) {
            std::memcpy(out, &word, WORD);
            out += WORD;
            continue;
        }
#pragma GCC unroll 8
        for (size_t k = 0; k < WORD; ++k)
            out = utf8_put_glyph(bytes[i + k], out);
    }
    for (; i < count; ++i)
        out = utf8_put_glyph(bytes[i], out);
    return size_t(out - start);
}

}  // namespace pc
