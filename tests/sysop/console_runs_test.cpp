// Runs against bytes: the console writes printable bytes as runs and the
// video service scrolls by moving rows; both must leave the Screen exactly
// as byte-at-a-time output and a cell-by-cell scroll do, with the status
// bar's guard in the chain and without it.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "pc/ansi_console.h"
#include "pc/screen.h"
#include "pc/video.h"
#include "sysop/video_guard.h"

namespace {

// Rows lettered in column 0 and a bar in rows 23 and 24, so that moved
// rows and a bar written over show.
void runs_start_screen() {
    pc::screen().clear();
    for (int row = 0; row < pc::SCREEN_ROWS; ++row)
        for (int col = 0; col < pc::SCREEN_COLS; col += 9)
            pc::screen().cells[row][col] =
                pc::Cell{uint8_t('A' + row), uint8_t(row < 23 ? row + 1 : 0x70)};
}

// Settling after every byte writes each printable byte on its own: the
// byte-at-a-time console.
void runs_byte_at_a_time(const std::string& bytes) {
    for (char c : bytes) {
        pc::console_putc(uint8_t(c));
        pc::screen_settle();
    }
}

void runs_as_runs(const std::string& bytes) {
    pc::console_write(bytes);
}

// A screen file's runs end wherever a poll falls: the same bytes in
// pieces of a few bytes each, what is held carried from one to the next.
void runs_in_pieces(const std::string& bytes) {
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    for (size_t at = 0, piece = 3; at < bytes.size(); at += piece, piece = piece == 3 ? 13 : 3)
        pc::console_put_run(data + at, std::min(piece, bytes.size() - at));
    pc::screen_settle();
}

struct RunCase {
    const char* name;
    std::string before;  // written byte by byte first, to place the cursor
    std::string bytes;
};

std::string runs_repeat(char c, int n) {
    return std::string(size_t(n), c);
}

const std::vector<RunCase> RUN_CASES = {
    {"a short run", "", "hello, world"},
    {"a lone byte", "\x1b[3;5H", "y"},
    {"eighty bytes wrap at column 80", "", runs_repeat('w', 80) + "next"},
    {"seventy-nine and a CR", "", runs_repeat('s', 79) + "\rCR"},
    {"CR at the last column", "\x1b[1;80H", "x\ry"},
    {"the last two columns then CR", "\x1b[5;79H", "xy\rz"},
    {"rows of text through the text area's end", "\x1b[21;70H", runs_repeat('r', 250)},
    {"a run on the last text row", "\x1b[23;75H", "wrapping here scrolls the text area"},
    {"a cursor put into the bar first", "\x1b[24;1H", "text below"},
    {"the bottom right corner", "\x1b[25;80H", "ab"},
    {"tabs between runs", "", "ab\tcd\tef\t\tgh"},
    {"tab from the next to last column", "\x1b[1;78H", "q\tr"},
    {"backspaces within a run", "", "abc\b\bX\b\b\bYZ"},
    {"colours within a run", "", "a\x1b[31mb\x1b[1;44mcd\x1b[0me"},
    {"inserted and deleted characters after a run", "", "hello\x1b[1;3H\x1b[2@\x1b[1P!"},
    {"a scroll region is ignored alike", "",
     "\x1b[5;10r" + runs_repeat('z', 170) + "\r\n" + runs_repeat('y', 90)},
    {"more than the console holds at once", "\x1b[2;1H", runs_repeat('m', 1000)},
    {"glyphs of control bytes", "", std::string("\x00\x01\x7f\xb0\xdb\xff", 6)},
    {"line feeds on row 22", "\x1b[23;1H", "one\r\ntwo\r\nthree"},
    {"a sequence breaking a run", "", "ab\x1b[2Ccd\x1b[Kef"},
    {"erase display mid-run", "\x1b[10;10H", "left\x1b[Jright\x1b[1Jmore"},
    // Bytes below 20h that are glyphs, among words of text and high bytes.
    {"low glyphs and controls among words", "",
     std::string("abcdefgh\x01ijklmnop\x1aqrstuvw\tx\xdb\xdb\xdb\xdb\x1f\x1e"
                 "\x7f\x80"
                 "abcdefg\rhijklmno\x1b[1mpqrs\x00tuvwxyz\x0b\x0c\x0e",
                 70) +
         runs_repeat('\xb1', 70) + "\n\b\bend"},
};

struct ScreenState {
    pc::Screen screen;
    std::string text() const {
        std::string out;
        for (int row = 0; row < pc::SCREEN_ROWS; ++row)
            out += screen.row_text(row) + "|" + screen.row_attrs(row) + "\n";
        return out + "cursor " + std::to_string(screen.cursor_row) + "," +
               std::to_string(screen.cursor_col);
    }
};

ScreenState runs_result(const RunCase& c, bool guarded,
                        const std::function<void(const std::string&)>& write) {
    runs_start_screen();
    pc::console_reset();
    pc::video_set_handler(pc::video_bios);
    if (guarded) guard_install();
    runs_byte_at_a_time(c.before);
    write(c.bytes);
    if (guarded) guard_remove();
    pc::console_reset();
    return ScreenState{pc::screen()};
}

class ConsoleRuns : public ::testing::Test {
  protected:
    void TearDown() override {
        guard_remove();
        pc::video_set_handler(pc::video_bios);
        pc::console_reset();
        pc::screen().clear();
    }
};

TEST_F(ConsoleRuns, RunsLeaveTheScreenAsBytesDo) {
    for (bool guarded : {false, true}) {
        for (const RunCase& c : RUN_CASES) {
            SCOPED_TRACE(std::string(c.name) + (guarded ? ", guarded" : ", bare"));
            ScreenState bytes = runs_result(c, guarded, runs_byte_at_a_time);
            ScreenState runs = runs_result(c, guarded, runs_as_runs);
            EXPECT_EQ(runs.text(), bytes.text());
            ScreenState pieces = runs_result(c, guarded, runs_in_pieces);
            EXPECT_EQ(pieces.text(), bytes.text()) << "in pieces";
        }
    }
}

// Screen-file bytes of every kind (text, glyphs below 20h, controls,
// sequences, high bytes) in pieces of any length: a fixed stream of
// pseudo-random bytes, so that a failure comes back the same.
TEST_F(ConsoleRuns, AnyBytesInAnyPiecesLeaveTheScreenAsBytesDo) {
    const std::string alphabet =
        std::string("abcdefgh \r\n\t\b\x07\x1b[;0123456789mHJKABCDsu\x01\x1a", 39) +
        "\xb0\xcd\xdb\xff\x7f?";
    uint32_t state = 12345;
    auto next = [&state] {
        state = state * 1103515245u + 12345u;
        return state >> 16;
    };
    for (int round = 0; round < 40; ++round) {
        std::string bytes;
        for (int i = 0; i < 600; ++i)
            bytes += alphabet[next() % alphabet.size()];
        RunCase c{"random", "", bytes};
        bool guarded = round % 2 == 1;
        ScreenState expected = runs_result(c, guarded, runs_byte_at_a_time);
        ScreenState got = runs_result(c, guarded, [&next](const std::string& text) {
            const auto* data = reinterpret_cast<const uint8_t*>(text.data());
            for (size_t at = 0; at < text.size();) {
                size_t piece = std::min<size_t>(1 + next() % 100, text.size() - at);
                pc::console_put_run(data + at, piece);
                at += piece;
            }
            pc::screen_settle();
        });
        EXPECT_EQ(got.text(), expected.text()) << "round " << round;
    }
}

TEST_F(ConsoleRuns, ARunFromABarRowIsJudgedAsItsBytes) {
    // The bar leaves the cursor in its rows while it draws; text written
    // after it must scroll the text area at its first byte, run or not.
    for (auto write : {runs_byte_at_a_time, runs_as_runs}) {
        runs_start_screen();
        pc::console_reset();
        pc::video_set_handler(pc::video_bios);
        guard_install();
        guard_let_bar_through(true);
        pc::video_set_cursor(23, 10);
        guard_let_bar_through(false);
        write("abcdef");
        guard_remove();
        EXPECT_EQ(pc::screen().cells[23][10].ch, 'a');
        EXPECT_EQ(pc::screen().row_text(22).substr(0, 5), "bcdef");
        EXPECT_EQ(pc::screen().cursor_row, 22);
        EXPECT_EQ(pc::screen().cursor_col, 5);
        EXPECT_EQ(pc::screen().cells[21][0].ch, 'W');  // the text area moved up a row
    }
}

TEST_F(ConsoleRuns, HeldBytesAreOnTheScreenBeforeAnyoneLooks) {
    // Bytes held back by the console show to a reader of the Screen, and
    // come before a write that anyone else makes through the chain.
    runs_start_screen();
    pc::console_reset();
    pc::console_putc('h');
    pc::console_putc('i');
    EXPECT_EQ(pc::screen().row_text(0).substr(0, 2), "hi");
    pc::console_putc('!');
    pc::video_set_cursor(4, 4);
    pc::video_write_char_attr('*', 0x1F, 1);
    EXPECT_EQ(pc::screen().row_text(0).substr(0, 3), "hi!");
    EXPECT_EQ(pc::screen().cells[4][4], (pc::Cell{'*', 0x1F}));
}

// A scroll made cell by cell, to hold the row-moving one against.
void runs_reference_scroll(pc::Screen& s, bool up, int lines, uint8_t fill, int top, int left,
                           int bottom, int right) {
    int height = bottom - top + 1;
    if (lines == 0 || lines > height) lines = height;
    for (int i = 0; i < height; ++i) {
        int row = up ? top + i : bottom - i;
        int from = up ? row + lines : row - lines;
        bool inside = up ? from <= bottom : from >= top;
        for (int col = left; col <= right; ++col)
            s.cells[row][col] = inside ? s.cells[from][col] : pc::Cell{' ', fill};
    }
}

TEST_F(ConsoleRuns, ScrollsMoveRowsAsCellByCellCopiesDo) {
    struct Window {
        int lines, top, left, bottom, right;
    };
    const Window windows[] = {
        {1, 0, 0, 24, 79},  {1, 0, 0, 22, 79},  {3, 5, 0, 20, 79}, {0, 0, 0, 24, 79},
        {30, 2, 0, 9, 79},  {1, 0, 10, 22, 40}, {4, 3, 0, 12, 0},  {2, 10, 79, 24, 79},
        {7, 4, 20, 10, 60}, {1, 12, 5, 12, 70},
    };
    for (bool up : {true, false}) {
        for (const Window& w : windows) {
            SCOPED_TRACE(std::to_string(w.lines) + " lines " + (up ? "up" : "down") + " in " +
                         std::to_string(w.top) + "," + std::to_string(w.left) + "-" +
                         std::to_string(w.bottom) + "," + std::to_string(w.right));
            runs_start_screen();
            pc::Screen expected = pc::screen();
            runs_reference_scroll(expected, up, w.lines, 0x1E, w.top, w.left, w.bottom, w.right);
            if (up)
                pc::video_scroll_up(w.lines, 0x1E, w.top, w.left, w.bottom, w.right);
            else
                pc::video_scroll_down(w.lines, 0x1E, w.top, w.left, w.bottom, w.right);
            EXPECT_EQ(ScreenState{pc::screen()}.text(), ScreenState{expected}.text());
        }
    }
}

// A full-width scroll moves rows by where they are kept, not their cells:
// scrolls one after another, of windows that overlap and of windows that
// do not, with a write after each, must leave every row where the
// cell-by-cell scrolls put it.
TEST_F(ConsoleRuns, ScrollsInARowKeepEveryRowWhereCellCopiesPutIt) {
    struct Scroll {
        bool up;
        int lines, top, left, bottom, right;
    };
    const Scroll scrolls[] = {
        {true, 1, 0, 0, 22, 79},   {true, 1, 0, 0, 22, 79},  {false, 2, 3, 0, 24, 79},
        {true, 1, 0, 0, 24, 79},   {true, 3, 5, 10, 20, 60}, {false, 1, 0, 0, 22, 79},
        {true, 25, 20, 0, 24, 79}, {true, 4, 2, 0, 9, 79},   {false, 7, 0, 0, 24, 79},
        {true, 1, 12, 0, 12, 79},  {true, 2, 0, 0, 22, 79},  {false, 3, 10, 0, 22, 79},
    };
    runs_start_screen();
    pc::Screen expected = pc::screen();
    int step = 0;
    for (const Scroll& w : scrolls) {
        SCOPED_TRACE("scroll " + std::to_string(step));
        runs_reference_scroll(expected, w.up, w.lines, uint8_t(0x10 + step), w.top, w.left,
                              w.bottom, w.right);
        if (w.up)
            pc::video_scroll_up(w.lines, uint8_t(0x10 + step), w.top, w.left, w.bottom, w.right);
        else
            pc::video_scroll_down(w.lines, uint8_t(0x10 + step), w.top, w.left, w.bottom, w.right);
        // A row written after the scroll lands in the row the scroll left there.
        pc::video_write_run(reinterpret_cast<const uint8_t*>("row"), 3, uint8_t(step), step, 1);
        for (int col = 1; col <= 3; ++col)
            expected.cells[step][col] = pc::Cell{uint8_t("row"[col - 1]), uint8_t(step)};
        expected.cursor_row = pc::screen().cursor_row;
        expected.cursor_col = pc::screen().cursor_col;
        // ScreenState reads a copy of the Screen, table and all.
        ASSERT_EQ(ScreenState{pc::screen()}.text(), ScreenState{expected}.text());
        ++step;
    }
}

}  // namespace
