// Where a write to the caller may end without cutting a character in two:
// not inside a glyph's UTF-8 bytes, and not between the two bytes of a
// telnet IAC pair. An abort drops what is queued beyond such a point, so
// the caller never gets half of one.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pc {

// The longest a UTF-8 sequence runs on after its first byte.
constexpr size_t UTF8_CONTINUATION_MOST = 3;

// The first point at or after `at` in bytes[0, size) where a write may
// end. Bytes before `at` are what was queued before; a raw 80h-BFh byte
// of a CP437 caller may be taken for a continuation, which keeps at most
// UTF8_CONTINUATION_MOST bytes more.
size_t line_unit_end(const uint8_t* bytes, size_t size, size_t at, bool telnet);

}  // namespace pc
