// The caller's bytes on their way out in UTF-8: each byte that stands for
// a CP437 glyph goes out as that glyph's UTF-8 form, while the bytes a
// terminal acts on (NUL, BEL, BS, TAB, LF, FF, CR) and every escape
// sequence, from its ESC to its final byte, pass unchanged. The other
// control bytes and 7Fh are glyphs on the PC's screen (smileys, arrows,
// the house), so they go out as those glyphs, as the sysop's view draws them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pc/ansi_sequence.h"

namespace pc {

// Room for one byte's output: a glyph takes at most three UTF-8 bytes.
constexpr size_t CHARSET_OUT_MAX = 3;

class Utf8Encoder {
  public:
    // Writes the bytes for one byte of the door's into out; returns how many.
    size_t feed(uint8_t byte, uint8_t out[CHARSET_OUT_MAX]);

  private:
    size_t glyph(uint8_t byte, uint8_t out[CHARSET_OUT_MAX]);

    SequenceScan scan_;
};

}  // namespace pc
