// Where a control sequence ends, as every reader of console bytes sees it:
// the marks under each input say which bytes are part of a sequence.
#include <gtest/gtest.h>

#include <string>

#include "pc/ansi_console.h"
#include "pc/ansi_sequence.h"
#include "pc/screen.h"
#include "pc/video.h"

namespace {

std::string marks(const std::string& bytes) {
    pc::SequenceScan scan;
    std::string out;
    for (char c : bytes)
        out += scan.in_sequence(uint8_t(c)) ? 's' : '.';
    return out;
}

TEST(SequenceScan, EndsWhereTheConsoleEndsIt) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string marks;
    };
    const Case cases[] = {
        {"plain text", "ab", ".."},
        {"colour", "\x1b[1;31mX", "sssssss."},
        {"a final byte that is no letter", "\x1b[2@X", "ssss."},
        {"two-byte escape",
         "\x1b"
         "7X",
         "ss."},
        {"ESC ESC [", "\x1b\x1b[0mX", "sssss."},
        {"private and intermediate", "\x1b[?25 lX", "sssssss."},
        {"line feed breaks a sequence off", "\x1b[1\nX", "sss.."},
        {"ESC breaks a sequence off and starts one", "\x1b[1\x1b[mX", "ssssss."},
        {"8-bit byte breaks it off", "\x1b[\xcdX", "ss.."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(marks(c.bytes), c.marks);
    }
}

// The console prints exactly the bytes the scan calls text.
TEST(SequenceScan, TextBytesAreWhatTheConsolePrints) {
    const std::string bytes =
        "A\x1b[2@B\x1b"
        "7C\x1b[?1;2 qD\x1b[1\xcd"
        "E";
    pc::screen().clear();
    pc::console_reset();
    pc::video_set_handler(pc::video_bios);
    pc::video_set_cursor(0, 0);
    pc::console_write(bytes);
    std::string printed;
    pc::SequenceScan scan;
    for (char c : bytes)
        if (!scan.in_sequence(uint8_t(c))) printed += c;
    EXPECT_EQ(pc::screen().row_text(0).substr(0, printed.size()), printed);
    pc::console_reset();
    pc::screen().clear();
}

}  // namespace
