// The guard in front of the video service: rows 23 and 24 stay the status
// bar's whoever writes to the screen, straight and through the console,
// and through screen files in a whole run of the door.
#include <gtest/gtest.h>

#include <string>

#include "pc/ansi_console.h"
#include "pc/screen.h"
#include "pc/video.h"
#include "support/scenario.h"
#include "sysop/video_guard.h"
#include "sysop_scenario.h"

namespace {

using pc::video_op;
using pc::VideoRequest;

class VideoGuardTest : public ::testing::Test {
  protected:
    void SetUp() override {
        pc::screen().clear();
        pc::console_reset();
        pc::video_set_handler(pc::video_bios);
        guard_install();
        label_rows();
    }
    // Later tests fork the door from this process: leave nothing behind.
    void TearDown() override {
        pc::video_set_text_rows(pc::VIDEO_TEXT_ROWS);
        guard_remove();
        pc::console_reset();
        pc::screen().clear();
    }

    static pc::Screen& s() { return pc::screen(); }

    // A different letter in column 0 of every row ('A' on row 0 ...) and a
    // bar-coloured status area, so moved and blanked rows can be told apart.
    static void label_rows() {
        for (int row = 0; row < pc::SCREEN_ROWS; ++row)
            s().cells[row][0] = pc::Cell{uint8_t('A' + row), uint8_t(row < 23 ? 0x07 : 0x70)};
    }
    static std::string column0() {
        std::string out;
        for (int row = 0; row < pc::SCREEN_ROWS; ++row)
            out += char(s().cells[row][0].ch);
        return out;
    }
    static std::string cursor() {
        return std::to_string(s().cursor_row) + "," + std::to_string(s().cursor_col);
    }
    static VideoRequest teletype(char c) {
        VideoRequest request{.op = video_op::teletype, .ch = uint8_t(c)};
        pc::video_call(request);
        return request;
    }
};

constexpr char LABELS[] = "ABCDEFGHIJKLMNOPQRSTUVWXY";
// Rows 0-22 scrolled up once, a blank row 22, the bar's rows as they were.
constexpr char SCROLLED[] = "BCDEFGHIJKLMNOPQRSTUVW XY";

}  // namespace

TEST_F(VideoGuardTest, ConsoleWritersKeepOutOfTheBar) {
    struct Case {
        const char* name;
        const char* bytes;  // written through the console after placing the cursor
        int row, col;       // where the cursor is put first
        const char* rows;   // column 0 of every row afterwards
        const char* cursor;
    };
    Case cases[] = {
        {"cursor to line 25", "\x1b[25;1H", 0, 0, SCROLLED, "22,0"},
        {"cursor to line 24, column 41", "\x1b[24;41H", 0, 0, SCROLLED, "22,0"},
        {"cursor to line 23 passes", "\x1b[23;6H", 0, 0, LABELS, "22,5"},
        {"line feed on row 22", "\n", 22, 10, SCROLLED, "22,0"},
        {"line feed on row 21", "\n", 21, 10, LABELS, "22,10"},
        {"CR LF on row 22", "\r\n", 22, 10, SCROLLED, "22,0"},
        {"printable on row 22", "x", 22, 0, "ABCDEFGHIJKLMNOPQRSTUVxXY", "22,1"},
        {"a full line on row 22 wraps",
         "wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwz", 22, 0,
         "BCDEFGHIJKLMNOPQRSTUVwzXY", "22,1"},
        {"two line feeds on row 22", "\n\n", 22, 0, "CDEFGHIJKLMNOPQRSTUVW  XY", "22,0"},
        {"clear screen", "\x1b[2J", 5, 5, "                       XY", "0,0"},
        {"erase below row 20", "\x1b[J", 20, 0, "ABCDEFGHIJKLMNOPQRST   XY", "20,0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        pc::video_set_cursor(c.row, c.col);
        pc::console_write(c.bytes);
        EXPECT_EQ(column0(), c.rows);
        EXPECT_EQ(cursor(), c.cursor);
        EXPECT_EQ(s().row_attrs(23), std::string(1, '\x70') + std::string(79, '\x07'));
    }
}

TEST_F(VideoGuardTest, LineFeedOnLastRowBecomesACursorRead) {
    pc::video_set_cursor_shape(6, 7);
    pc::video_set_cursor(22, 33);
    VideoRequest back = teletype('\n');
    // The caller gets back what a cursor read leaves: row 22, column 0 and
    // the cursor's shape; the new row 22 is blank in light grey.
    EXPECT_EQ(back.op, video_op::read_cursor);
    EXPECT_EQ(back.row, 22);
    EXPECT_EQ(back.col, 0);
    EXPECT_EQ(back.shape.start, 6);
    EXPECT_EQ(back.shape.end, 7);
    EXPECT_EQ(column0(), SCROLLED);
    EXPECT_EQ(s().row_text(22), std::string(80, ' '));
    EXPECT_EQ(s().row_attrs(22), std::string(80, '\x07'));
}

TEST_F(VideoGuardTest, WindowsReachingIntoTheBarEndAtRow22) {
    struct Case {
        const char* name;
        video_op op;
        int lines, top, left, bottom, right;
        const char* rows;
        char right_edge;  // row 12, column 79 afterwards (a 'z' before)
    };
    Case cases[] = {
        {"blank rows 0-24", video_op::scroll_up, 0, 0, 0, 24, 79, "                       XY", ' '},
        {"blank 10,0 - 24,40 widens", video_op::scroll_up, 0, 10, 0, 24, 40,
         "ABCDEFGHIJ             XY", ' '},
        {"scroll rows 20-23 up", video_op::scroll_up, 1, 20, 0, 23, 79, "ABCDEFGHIJKLMNOPQRSTVW XY",
         'z'},
        {"scroll rows 20-24 down", video_op::scroll_down, 1, 20, 0, 24, 79,
         "ABCDEFGHIJKLMNOPQRST UVXY", 'z'},
        {"window above the bar passes", video_op::scroll_up, 0, 0, 0, 22, 40,
         "                       XY", 'z'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        s().cells[12][79] = pc::Cell{'z', 0x07};
        VideoRequest request{.op = c.op,
                             .window = {c.top, c.left, c.bottom, c.right},
                             .lines = c.lines,
                             .fill = 0x07};
        pc::video_call(request);
        EXPECT_EQ(column0(), c.rows);
        EXPECT_EQ(s().row_attrs(24)[0], '\x70');
        // A window cut at row 22 is the text area's full width.
        EXPECT_EQ(char(s().cells[12][79].ch), c.right_edge);
    }
}

TEST_F(VideoGuardTest, BarDrawingPassesEverything) {
    guard_let_bar_through(true);
    pc::video_set_cursor(23, 0);
    EXPECT_EQ(cursor(), "23,0");
    pc::console_write("\n");
    EXPECT_EQ(cursor(), "24,0");
    EXPECT_EQ(column0(), LABELS);
}

namespace {

// A screen file, then the sysop throws the caller out at the prompt after
// it: the bar must be page 0 as start-up drew it.
ScenarioResult run_screen(const std::string& bytes) {
    Node node = sysop_node();
    node.file("welcome", bytes);
    Script s;
    s.expect_caller(ANY_KEY_PROMPT).sysop_f8();
    return run_door(node, s);
}

void expect_bar_untouched(const ScenarioResult& r) {
    EXPECT_EQ(r.screen.rows[23].substr(0, 22), " 1 ( 2400) John Caller") << r.transcript();
    EXPECT_EQ(r.screen.rows[24].substr(0, 9), " 12/22/26");
    EXPECT_EQ(r.screen.attrs[23].substr(0, 76), std::string(76, '\x70'));
    EXPECT_EQ(r.screen.attrs[24], std::string(80, '\x70'));
}

}  // namespace

TEST(VideoGuardScenario, ScreenFileMovingToLine25ScrollsTheTextArea) {
    ScenarioResult r = run_screen("\x1b[21;1HAbove\x1b[25;1HBelow");
    ASSERT_TRUE(ended_with(r, 0));
    expect_bar_untouched(r);
    // Above went up one row when the cursor was sent below the text area;
    // the later line ends scrolled both alike.
    int above = screen_row_of(r, "Above");
    ASSERT_GE(above, 0) << r.transcript();
    EXPECT_EQ(r.screen.rows[above + 3].substr(0, 5), "Below");
}

TEST(VideoGuardScenario, ScreenFileClearingTheScreenLeavesTheBar) {
    ScenarioResult r = run_screen("Gone\r\n\x1b[2JKept\r\n");
    ASSERT_TRUE(ended_with(r, 0));
    expect_bar_untouched(r);
    EXPECT_EQ(screen_row_of(r, "Gone"), -1);
    EXPECT_EQ(screen_row_of(r, "Kept"), 0);
}

// While a shell runs on a pty of fewer rows, the console scrolls at its
// last row: a line feed there, a cursor put below it, a write run below it
// and a clear of the whole screen all keep to its rows, and the bar's.
TEST_F(VideoGuardTest, FewerTextRowsScrollAtTheirLastRow) {
    pc::video_set_cursor(5, 3);
    pc::video_set_text_rows(22);
    EXPECT_EQ(pc::video_text_rows(), 22);
    EXPECT_EQ(cursor(), "5,3");  // above the new last row: nothing moves
    pc::video_set_cursor(21, 0);
    teletype('\n');
    EXPECT_EQ(cursor(), "21,0");
    // Row 0 went, rows 1 to 21 moved up, row 21 is blank, row 22 (W) and
    // the bar (X, Y) are as they were.
    EXPECT_EQ(column0().substr(0, 3), "BCD");
    EXPECT_EQ(column0()[20], 'V');
    EXPECT_EQ(column0()[21], ' ');
    EXPECT_EQ(column0().substr(22), "WXY");
    pc::video_set_cursor(23, 4);
    EXPECT_EQ(cursor(), "21,0");
    EXPECT_EQ(column0().substr(20, 2), "  ");
    pc::video_scroll_up(0, pc::ATTR_NORMAL, 0, 0, pc::SCREEN_LAST_ROW, pc::SCREEN_LAST_COL);
    EXPECT_EQ(column0(), std::string(22, ' ') + "WXY");
}

// A shell's rows set while the cursor is below them take the text up with
// it; all 23 again leave it where it is.
TEST_F(VideoGuardTest, ACursorBelowTheNewLastRowTakesTheTextUp) {
    pc::video_set_cursor(22, 7);
    pc::video_set_text_rows(20);
    EXPECT_EQ(cursor(), "19,7");
    EXPECT_EQ(column0().substr(0, 2), "DE");
    EXPECT_EQ(column0()[19], 'W');
    EXPECT_EQ(column0().substr(20, 3), "   ");
    EXPECT_EQ(column0().substr(23), "XY");
    pc::video_set_text_rows(pc::VIDEO_TEXT_ROWS);
    EXPECT_EQ(cursor(), "19,7");
    EXPECT_EQ(pc::video_text_rows(), 23);
}
