// Code page 437 glyphs: known bytes, the control glyphs, and the way back.
#include "pc/cp437.h"

#include <gtest/gtest.h>

#include <set>

namespace {

struct glyph_case {
    uint8_t byte;
    char32_t code_point;
};

TEST(Cp437, KnownGlyphs) {
    const glyph_case cases[] = {
        {0x00, U' '},      {0x01, U'\u263A'}, {0x07, U'\u2022'}, {0x0D, U'\u266A'},
        {0x18, U'\u2191'}, {0x19, U'\u2193'}, {0x1A, U'\u2192'}, {0x1B, U'\u2190'},
        {0x20, U' '},      {0x41, U'A'},      {0x7E, U'~'},      {0x7F, U'\u2302'},
        {0x80, U'\u00C7'}, {0x9E, U'\u20A7'}, {0xB0, U'\u2591'}, {0xB3, U'\u2502'},
        {0xC4, U'\u2500'}, {0xC9, U'\u2554'}, {0xDB, U'\u2588'}, {0xE1, U'\u00DF'},
        {0xE6, U'\u00B5'}, {0xFA, U'\u00B7'}, {0xFE, U'\u25A0'}, {0xFF, U'\u00A0'},
    };
    for (const glyph_case& c : cases)
        EXPECT_EQ(pc::cp437_to_unicode(c.byte), c.code_point) << "byte " << int(c.byte);
}

// Every byte but 00h has a glyph of its own, so the way back finds each one,
// and a blank comes back as 20h rather than the 00h that also shows blank.
TEST(Cp437, EveryGlyphLeadsBackToItsByte) {
    std::set<char32_t> seen;
    for (int b = 1; b < 256; ++b) {
        char32_t code_point = pc::cp437_to_unicode(uint8_t(b));
        EXPECT_TRUE(seen.insert(code_point).second) << "byte " << b << " shares its glyph";
        uint8_t back = 0;
        ASSERT_TRUE(pc::cp437_from_unicode(code_point, back)) << "byte " << b;
        EXPECT_EQ(back, b);
    }
}

TEST(Cp437, CodePointsWithoutAGlyph) {
    uint8_t byte = 0x55;
    for (char32_t code_point : {U'\u20AC', U'\u00E3', U'\u4E2D', U'\0'}) {
        EXPECT_FALSE(pc::cp437_from_unicode(code_point, byte)) << uint32_t(code_point);
        EXPECT_EQ(byte, 0x55);
    }
}

}  // namespace
