// Where a write to the caller may end: never inside a glyph's UTF-8 bytes
// or an IAC pair, so an abort that drops the rest leaves whole characters.
#include "pc/line_units.h"

#include <gtest/gtest.h>

#include <string>

namespace {

size_t unit_end(const std::string& bytes, size_t at, bool telnet) {
    return pc::line_unit_end(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), at,
                             telnet);
}

}  // namespace

TEST(LineUnits, AWriteEndsAfterAWholeCharacter) {
    struct Case {
        const char* name;
        std::string bytes;
        size_t at;
        bool telnet;
        size_t end;
    };
    const std::string box = "\xe2\x95\x94";  // a three-byte glyph
    const Case cases[] = {
        {"plain text", "abc", 1, false, 1},
        {"after a whole glyph", "a" + box + "b", 4, false, 4},
        {"inside a glyph, after its first byte", "a" + box + "b", 2, false, 4},
        {"inside a glyph, before its last byte", "a" + box + "b", 3, false, 4},
        {"a glyph cut at the queue's end", "a\xe2\x95", 2, false, 3},
        {"between the two bytes of an IAC pair",
         "a\xff\xff"
         "b",
         2, true, 3},
        {"after a whole IAC pair",
         "a\xff\xff"
         "b",
         3, true, 3},
        {"inside the second of two pairs", "\xff\xff\xff\xff", 3, true, 4},
        {"0xFF is no pair without telnet",
         "a\xff\xff"
         "b",
         2, false, 2},
        {"CP437 bytes of 80h-BFh keep at most three more", "a\xb0\xb1\xb2\xb3\xb4", 1, false, 4},
        {"nothing written yet", box, 0, false, 0},
        {"everything written", box, 3, false, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(unit_end(c.bytes, c.at, c.telnet), c.end);
    }
}
