// The default video handler against the screen, and the handler chain.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/screen.h"
#include "pc/video.h"

namespace {

using pc::Screen;
using pc::video_op;
using pc::VideoRequest;

// Screen and handler are shared by the whole process, so each test starts from a cleared screen
// with video_bios as the handler.
class VideoTest : public ::testing::Test {
  protected:
    void SetUp() override {
        pc::screen().clear();
        pc::video_set_handler(pc::video_bios);
    }
    // Needed because the filter test leaves its own handler installed, and a later test elsewhere
    // would go through it.
    void TearDown() override { pc::video_set_handler(pc::video_bios); }

    static Screen& s() { return pc::screen(); }

    // Puts a different letter in column 0 of every row ('A' on row 0 ...),
    // with the row number as its attribute, so moved rows can be told apart.
    static void label_rows() {
        // Row 3, for example, gets 'D' with attribute 3.
        for (int row = 0; row < pc::SCREEN_ROWS; ++row)
            s().cells[row][0] = pc::Cell{uint8_t('A' + row), uint8_t(row)};
    }
    // Reads the first column from top to bottom, one character a row, so that a scroll can be
    // checked as one string.
    static std::string column0() {
        std::string out;
        for (int row = 0; row < pc::SCREEN_ROWS; ++row)
            out += char(s().cells[row][0].ch);
        return out;
    }

    // The request is a copy that the handler may change, and the changed copy is returned. Tests
    // read results such as the cursor's place or the mode from it. Fields a test does not name
    // keep their defaults.
    static VideoRequest call(VideoRequest request) {
        pc::video_call(request);
        return request;
    }
    // One request a character, so each starts from where the last one left the cursor.
    static void teletype(const std::string& bytes) {
        for (char c : bytes)
            call({.op = video_op::teletype, .ch = uint8_t(c)});
    }
    // Builds the request itself, with the direction as a parameter, so that one table can drive
    // both directions. The window's corners are inclusive.
    static void scroll(video_op op, int lines, uint8_t fill, int top, int left, int bottom,
                       int right) {
        call({.op = op, .window = {top, left, bottom, right}, .lines = lines, .fill = fill});
    }
};

TEST_F(VideoTest, SetCursorClampsAndReadCursorReturnsPlaceAndShape) {
    pc::video_set_cursor(30, 200);
    int row = -1, col = -1;
    pc::video_read_cursor(row, col);
    // The last row is 24 and the last column 79, so 30, 200 ends up in the bottom right corner.
    EXPECT_EQ(row, 24);
    EXPECT_EQ(col, 79);

    pc::video_set_cursor_shape(0x20, 0);
    EXPECT_FALSE(s().cursor_visible());
    VideoRequest read = call({.op = video_op::read_cursor});
    // Hiding the cursor by its shape leaves its place alone.
    EXPECT_EQ(read.row, 24);
    EXPECT_EQ(read.col, 79);
    EXPECT_EQ(read.shape.start, 0x20);
    EXPECT_EQ(read.shape.end, 0);

    // Each coordinate is clamped by itself: row -3 becomes 0 while column 5 is kept.
    pc::video_set_cursor(-3, 5);
    EXPECT_EQ(s().cursor_row, 0);
    EXPECT_EQ(s().cursor_col, 5);
}

TEST_F(VideoTest, OtherPagesAreIgnored) {
    // Neither request may touch the one screen there is: the cursor stays at 0, 0 and the first
    // cell equals a default one.
    call({.op = video_op::set_cursor, .page = 1, .row = 5, .col = 5});
    call({.op = video_op::write_char_attr, .page = 1, .count = 3, .ch = 'X', .attr = 0x1F});
    EXPECT_EQ(s().cursor_row, 0);
    EXPECT_EQ(s().cursor_col, 0);
    EXPECT_EQ(s().cells[0][0], pc::Cell{});
}

TEST_F(VideoTest, ReadModeIsColourTextEightyColumns) {
    // Page 5 goes in and 0 must come back, so the field is shown to be filled by the handler and
    // not just left as it was.
    VideoRequest mode = call({.op = video_op::read_mode, .page = 5});
    EXPECT_EQ(mode.mode, 3);
    EXPECT_EQ(mode.columns, 80);
    EXPECT_EQ(mode.page, 0);
    EXPECT_EQ(pc::video_read_mode(), pc::VIDEO_MODE_COLOR_TEXT);
}

TEST_F(VideoTest, WriteCharAttrRepeatsFromCursorAndStopsAtEndOfScreen) {
    pc::video_set_cursor(0, 78);
    // Four cells from column 78 are 78 and 79 of row 0, then 0 and 1 of row 1. The third cell of
    // row 1 keeps 0x07, and the cursor does not move with the writing.
    pc::video_write_char_attr('x', 0x1E, 4);
    EXPECT_EQ(s().row_text(0).substr(78), "xx");
    EXPECT_EQ(s().row_text(1).substr(0, 3), "xx ");
    EXPECT_EQ(s().row_attrs(1).substr(0, 3), std::string("\x1e\x1e\x07"));
    EXPECT_EQ(s().cursor_row, 0);
    EXPECT_EQ(s().cursor_col, 78);

    pc::video_set_cursor(24, 77);
    // Only columns 77, 78 and 79 are left before the end of the screen, so three of the thousand
    // are written.
    pc::video_write_char_attr('z', 0x70, 1000);
    EXPECT_EQ(s().row_text(24).substr(76), " zzz");
    EXPECT_EQ(s().row_text(0).substr(0, 1), " ");  // nothing wrapped round to the top
    EXPECT_EQ(s().cursor_row, 24);
    EXPECT_EQ(s().cursor_col, 77);
}

TEST_F(VideoTest, WriteCharKeepsAttributesAndReadCharAttrReadsTheCell) {
    s().cells[3][4].attr = 0x4E;
    pc::video_set_cursor(3, 4);
    // The two cells differ in attribute beforehand, 0x4E and the cleared 0x07. Both get the 'Q'
    // and each keeps its own.
    pc::video_write_char('Q', 2);
    EXPECT_EQ(s().cells[3][4], (pc::Cell{'Q', 0x4E}));
    EXPECT_EQ(s().cells[3][5], (pc::Cell{'Q', 0x07}));
    uint8_t ch = 0, attr = 0;
    pc::video_read_char_attr(ch, attr);
    EXPECT_EQ(ch, 'Q');
    EXPECT_EQ(attr, 0x4E);
}

TEST_F(VideoTest, TeletypeControlsAndWrap) {
    // Backspace only moves the cursor from column 2 to 1; it is the 'c' that overwrites the 'b'.
    teletype("ab\bc");
    EXPECT_EQ(s().row_text(0).substr(0, 3), "ac ");
    teletype("\r\b\a");
    EXPECT_EQ(s().cursor_col, 0);  // BS at column 0 stays, BEL shows nothing
    EXPECT_EQ(s().row_text(0).substr(0, 3), "ac ");
    // Line feed moves down and leaves the column alone. It is 0 here only because of the carriage
    // return before.
    teletype("\n");
    EXPECT_EQ(s().cursor_row, 1);
    EXPECT_EQ(s().cursor_col, 0);

    s().cells[1][79].attr = 0x2A;
    // Writing in column 79 moves the cursor on at once to the start of the next row, without
    // waiting for another character.
    pc::video_set_cursor(1, 79);
    teletype("Z");
    EXPECT_EQ(s().cells[1][79], (pc::Cell{'Z', 0x2A}));  // attribute kept
    EXPECT_EQ(s().cursor_row, 2);
    EXPECT_EQ(s().cursor_col, 0);
}

TEST_F(VideoTest, TeletypeScrollsAtBottomRowWithAttributeUnderCursor) {
    label_rows();
    s().cells[24][10].attr = 0x5C;
    // Line feed on the last row moves the screen up and stays on row 24, column 10. The 'A' row is
    // lost, and the whole new row takes 0x5C, the attribute of the cell the cursor was on.
    pc::video_set_cursor(24, 10);
    teletype("\n");
    EXPECT_EQ(column0(), "BCDEFGHIJKLMNOPQRSTUVWXY ");
    EXPECT_EQ(s().row_attrs(24), std::string(80, '\x5c'));
    EXPECT_EQ(s().cursor_row, 24);
    EXPECT_EQ(s().cursor_col, 10);

    // Wrapping off the last cell scrolls too; the fill comes from column 0.
    s().cells[24][0].attr = 0x13;
    pc::video_set_cursor(24, 79);
    // The '!' is written at row 24, column 79 first and the scroll carries it to row 23. The
    // cursor has wrapped to column 0 by then, so the fill is 0x13.
    teletype("!");
    EXPECT_EQ(s().cells[23][79].ch, '!');
    EXPECT_EQ(s().row_attrs(24), std::string(80, '\x13'));
    EXPECT_EQ(s().cursor_row, 24);
    EXPECT_EQ(s().cursor_col, 0);
}

TEST_F(VideoTest, ScrollWindows) {
    struct Case {
        const char* what;
        video_op op;
        int lines, top, left, bottom, right;
        const char* column0;
    };
    // Up one on rows 2 to 5 turns CDEF into DEF and a blank, and the rows outside stay. A count of
    // 0, below 0 or above the window's height blanks the window. Corners are clamped to the
    // screen, so rows 20 to 200 become 20 to 24 and only 'U' is lost. A window whose corners are
    // the wrong way round is left alone.
    const Case cases[] = {
        {"up one, rows 2-5", video_op::scroll_up, 1, 2, 0, 5, 79, "ABDEF GHIJKLMNOPQRSTUVWXY"},
        {"up two", video_op::scroll_up, 2, 2, 0, 5, 79, "ABEF  GHIJKLMNOPQRSTUVWXY"},
        {"up 0 blanks", video_op::scroll_up, 0, 2, 0, 5, 79, "AB    GHIJKLMNOPQRSTUVWXY"},
        {"up more than the height blanks", video_op::scroll_up, 9, 2, 0, 5, 79,
         "AB    GHIJKLMNOPQRSTUVWXY"},
        {"negative lines blank", video_op::scroll_up, -1, 2, 0, 5, 79, "AB    GHIJKLMNOPQRSTUVWXY"},
        {"down one", video_op::scroll_down, 1, 2, 0, 5, 79, "AB CDEGHIJKLMNOPQRSTUVWXY"},
        {"down 0 blanks", video_op::scroll_down, 0, 2, 0, 5, 79, "AB    GHIJKLMNOPQRSTUVWXY"},
        {"inverted rows do nothing", video_op::scroll_up, 1, 5, 0, 2, 79,
         "ABCDEFGHIJKLMNOPQRSTUVWXY"},
        {"inverted columns do nothing", video_op::scroll_up, 0, 0, 9, 24, 3,
         "ABCDEFGHIJKLMNOPQRSTUVWXY"},
        {"window right of column 0", video_op::scroll_up, 0, 0, 1, 24, 79,
         "ABCDEFGHIJKLMNOPQRSTUVWXY"},
        {"corner past the screen clamps", video_op::scroll_up, 1, 20, 0, 200, 200,
         "ABCDEFGHIJKLMNOPQRSTVWXY "},
        {"corner above the screen clamps", video_op::scroll_up, 1, -5, -9, 3, 79,
         "BCD EFGHIJKLMNOPQRSTUVWXY"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case changes the rows, so the screen is cleared and labelled again before the next.
        pc::screen().clear();
        label_rows();
        scroll(c.op, c.lines, 0x1F, c.top, c.left, c.bottom, c.right);
        EXPECT_EQ(column0(), c.column0);
    }
}

TEST_F(VideoTest, ScrollFillsOnlyTheWindowWithTheFillAttribute) {
    // Zero lines blanks rows 23 and 24 from column 10 to 19, both ends included: ten cells a row,
    // with 10 untouched before them and 60 after.
    pc::video_scroll_up(0, 0x70, 23, 10, 24, 19);
    EXPECT_EQ(s().row_attrs(23),
              std::string(10, '\x07') + std::string(10, '\x70') + std::string(60, '\x07'));
    EXPECT_EQ(s().row_attrs(22), std::string(80, '\x07'));
}

TEST_F(VideoTest, UnknownFunctionChangesNothing) {
    s().cells[0][0].ch = 'k';
    // 0x55 is cast into the enum to stand for an operation the handler has no case for. Both the
    // request's character and the screen's must come through unchanged.
    VideoRequest unknown = call({.op = video_op(0x55), .ch = 'x'});
    EXPECT_EQ(unknown.ch, 'x');
    EXPECT_EQ(s().cells[0][0].ch, 'k');
}

// A filter in front of the BIOS sees every request and may change it.
std::vector<video_op> seen_ops;
// Where the filter passes requests on. It must be set before the filter is installed, since the
// filter calls it without a check.
pc::video_handler next_handler = nullptr;
// Notes the operation, changes only the row of a set_cursor, and hands the request on by
// reference, so results written further down the chain reach the caller.
void pin_to_row_five(VideoRequest& request) {
    seen_ops.push_back(request.op);
    if (request.op == video_op::set_cursor) request.row = 5;
    next_handler(request);
}

TEST_F(VideoTest, FilterInTheChainSeesAndChangesRequests) {
    seen_ops.clear();
    // Fetched before the filter goes in. Taken afterwards it would be the filter itself, which
    // would then call itself without end.
    next_handler = pc::video_get_handler();
    EXPECT_EQ(next_handler, &pc::video_bios);
    pc::video_set_handler(pin_to_row_five);
    EXPECT_EQ(pc::video_get_handler(), &pin_to_row_five);

    // Row 20 is asked for and the filter makes it 5; column 7 passes unchanged. The read below and
    // the place of the 'x' both show the changed row.
    pc::video_set_cursor(20, 7);
    int row = 0, col = 0;
    pc::video_read_cursor(row, col);
    pc::video_teletype('x');
    EXPECT_EQ(row, 5);
    EXPECT_EQ(col, 7);
    EXPECT_EQ(s().cells[5][7].ch, 'x');
    // The order matters as well: the helper functions each sent one request through the chain,
    // none directly to video_bios.
    EXPECT_EQ(seen_ops, (std::vector<video_op>{video_op::set_cursor, video_op::read_cursor,
                                               video_op::teletype}));
}

}  // namespace
