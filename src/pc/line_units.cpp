#include "pc/line_units.h"

#include <algorithm>

namespace pc {

namespace {

constexpr uint8_t IAC = 0xFF;

bool utf8_continuation(uint8_t byte) {
    return (byte & 0xC0) == 0x80;
}

// An odd run of IAC bytes up to `at` ends with the first of a pair.
bool inside_iac_pair(const uint8_t* bytes, size_t at) {
    size_t run = 0;
    while (run < at && bytes[at - 1 - run] == IAC)
        ++run;
    return run % 2 == 1;
}

}  // namespace

size_t line_unit_end(const uint8_t* bytes, size_t size, size_t at, bool telnet) {
    if (at == 0 || at >= size) return std::min(at, size);
    if (telnet && inside_iac_pair(bytes, at)) return at + 1;
    size_t most = std::min(size, at + UTF8_CONTINUATION_MOST);
    while (at < most && utf8_continuation(bytes[at]))
        ++at;
    return at;
}

}  // namespace pc
