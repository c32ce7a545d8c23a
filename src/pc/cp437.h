// Code page 437: the glyph the PC's character generator shows for each byte,
// as a Unicode code point, and back.
#pragma once

#include <cstdint>

namespace pc {

// The code point the PC shows for the byte. The control bytes 01h-1Fh and
// 7Fh have glyphs of their own on the PC's screen; 00h shows as a blank.
char32_t cp437_to_unicode(uint8_t byte);

// The byte whose glyph is the code point; false when code page 437 has no
// such glyph. A blank is 20h, never the 00h that also shows blank.
bool cp437_from_unicode(char32_t code_point, uint8_t& byte);

}  // namespace pc
