// The ANSI console: bytes in, screen rows, attributes, cursor and the
// video requests out.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "pc/ansi_console.h"
#include "pc/screen.h"
#include "pc/video.h"

namespace {

using pc::VideoRequest;

std::string trimmed_row(int row) {
    std::string text = pc::screen().row_text(row);
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

class AnsiConsoleTest : public ::testing::Test {
  protected:
    void SetUp() override {
        pc::screen().clear();
        pc::video_set_handler(pc::video_bios);
        pc::console_set_tap(nullptr);
        pc::console_reset();
    }
    void TearDown() override {
        pc::video_set_handler(pc::video_bios);
        pc::console_set_tap(nullptr);
        pc::console_reset();
    }
};

struct ScreenCase {
    const char* what;
    std::string bytes;
    // Rows that hold text (trailing blanks cut); every other row must be blank.
    std::vector<std::pair<int, std::string>> rows;
    int cursor_row, cursor_col;
};

void expect_screen(const ScreenCase& c) {
    SCOPED_TRACE(c.what);
    pc::screen().clear();
    pc::console_reset();
    pc::console_write(c.bytes);
    for (int row = 0; row < pc::SCREEN_ROWS; ++row) {
        std::string want;
        for (const auto& [r, text] : c.rows)
            if (r == row) want = text;
        EXPECT_EQ(trimmed_row(row), want) << "row " << row;
    }
    EXPECT_EQ(pc::screen().cursor_row, c.cursor_row);
    EXPECT_EQ(pc::screen().cursor_col, c.cursor_col);
}

TEST_F(AnsiConsoleTest, TextAndCursorMoves) {
    const ScreenCase cases[] = {
        {"plain text", "hello", {{0, "hello"}}, 0, 5},
        {"CR LF", "ab\r\ncd", {{0, "ab"}, {1, "cd"}}, 1, 2},
        {"BS and BEL", "abc\b\bX\a", {{0, "aXc"}}, 0, 2},
        {"other controls are glyphs", "\x01\x0c\x7f", {{0, "\x01\x0c\x7f"}}, 0, 3},
        {"position", "\x1b[5;10Hx", {{4, "         x"}}, 4, 10},
        {"f positions too, home by default", "\x1b[3;3f\x1b[Hx", {{0, "x"}}, 0, 1},
        {"position clamps", "\x1b[99;99H", {}, 24, 79},
        {"zero means one", "\x1b[0;0H", {}, 0, 0},
        {"empty row parameter", "\x1b[;7H", {}, 0, 6},
        {"relative moves", "\x1b[3B\x1b[4C\x1b[A\x1b[2D", {}, 2, 2},
        {"moves clamp at the edges", "\x1b[999A\x1b[999D\x1b[5;5H\x1b[999C\x1b[999B", {}, 24, 79},
        {"huge parameters are cut", "\x1b[99999999999999999999C", {}, 0, 79},
        {"column and line absolute", "\x1b[10G\x1b[5d", {}, 4, 9},
        {"next line", "\x1b[5;5H\x1b[2E", {}, 6, 0},
        {"previous line", "\x1b[5;5H\x1b[F", {}, 3, 0},
        {"tab", "a\tb", {{0, "a       b"}}, 0, 9},
        {"tab stops at the last column", "\x1b[1;79H\t\t", {}, 0, 79},
        {"back tab", "\x1b[1;20H\x1b[Z", {}, 0, 16},
        {"back tab twice", "\x1b[1;17H\x1b[2Z", {}, 0, 0},
        {"save and restore", "\x1b[3;4H\x1b[s\x1b[10;10H\x1b[u", {}, 2, 3},
        {"ESC 7 and ESC 8",
         "\x1b[3;4H\x1b"
         "7\x1b[10;10H\x1b"
         "8",
         {},
         2,
         3},
    };
    for (const ScreenCase& c : cases)
        expect_screen(c);
}

// Programs set their own stops (a pcansi terminal has hts and tbc).
TEST_F(AnsiConsoleTest, TabStopsSetAndCleared) {
    const ScreenCase cases[] = {
        {"ESC H sets a stop", "\x1b[1;4H\x1bH\r\tx", {{0, "   x"}}, 0, 4},
        {"CSI g clears the stop at the cursor", "\x1b[1;9H\x1b[g\r\t", {}, 0, 16},
        {"CSI 0 g does the same", "\x1b[1;9H\x1b[0g\r\t", {}, 0, 16},
        {"CSI 3 g clears every stop", "\x1b[3g\t", {}, 0, 79},
        {"other CSI g leave the stops", "\x1b[1;9H\x1b[2g\r\t", {}, 0, 8},
        {"back tab to a stop of its own", "\x1b[3g\x1b[1;6H\x1bH\x1b[1;30H\x1b[Z", {}, 0, 5},
        {"back tab without stops goes to the first column", "\x1b[3g\x1b[1;30H\x1b[Z", {}, 0, 0},
    };
    for (const ScreenCase& c : cases)
        expect_screen(c);

    // A reset brings back a stop every eight columns.
    pc::console_write("\x1b[3g");
    pc::console_reset();
    pc::console_write("\r\t");
    EXPECT_EQ(pc::screen().cursor_col, 8);
}

// A program that clears the tab stops, changes the colour and leaves half
// a sequence behind changes nothing for what the console writes after the
// state is restored.
TEST_F(AnsiConsoleTest, RestoredStateUndoesWhatAProgramChanged) {
    pc::console_write("\x1b[1;33m");
    pc::console_save_state();
    pc::console_write("\x1b[3g\x1b[0;31;44m\x1b[5");
    pc::console_restore_state();
    EXPECT_EQ(pc::console_attr(), 0x0E);
    pc::console_write("A\tB");
    EXPECT_EQ(trimmed_row(0), "A       B");
    EXPECT_EQ(pc::screen().cells[0][8].attr, 0x0E);
}

TEST_F(AnsiConsoleTest, WrapAndScrollAtTheBottom) {
    const std::string eighty(80, 'x');
    const ScreenCase cases[] = {
        {"80 columns wrap at once", eighty, {{0, eighty}}, 1, 0},
        {"81st byte on the next row", eighty + "y", {{0, eighty}, {1, "y"}}, 1, 1},
        {"line feed on the bottom row scrolls", "top\x1b[25;1Hlast\n", {{23, "last"}}, 24, 4},
        {"wrap on the last cell scrolls",
         "\x1b[25;79Hpq",
         {{23, std::string(78, ' ') + "pq"}},
         24,
         0},
    };
    for (const ScreenCase& c : cases)
        expect_screen(c);
}

TEST_F(AnsiConsoleTest, ErasingInDisplayAndLine) {
    const std::string fill = "aaaa\r\nbbbb\r\ncccc";
    const ScreenCase cases[] = {
        {"K erases to the end",
         fill + "\x1b[2;3H\x1b[K",
         {{0, "aaaa"}, {1, "bb"}, {2, "cccc"}},
         1,
         2},
        {"1K erases from the start",
         fill + "\x1b[2;3H\x1b[1K",
         {{0, "aaaa"}, {1, "   b"}, {2, "cccc"}},
         1,
         2},
        {"2K erases the row", fill + "\x1b[2;3H\x1b[2K", {{0, "aaaa"}, {2, "cccc"}}, 1, 2},
        {"J erases to the end", fill + "\x1b[2;3H\x1b[J", {{0, "aaaa"}, {1, "bb"}}, 1, 2},
        {"1J erases from the start", fill + "\x1b[2;3H\x1b[1J", {{1, "   b"}, {2, "cccc"}}, 1, 2},
        {"2J erases all and homes", fill + "\x1b[2;3H\x1b[2J", {}, 0, 0},
        {"J on the bottom row",
         fill + "\x1b[25;1Hzzzz\x1b[25;3H\x1b[J",
         {{0, "aaaa"}, {1, "bbbb"}, {2, "cccc"}, {24, "zz"}},
         24,
         2},
    };
    for (const ScreenCase& c : cases)
        expect_screen(c);
}

TEST_F(AnsiConsoleTest, InsertAndDeleteLinesAndCharacters) {
    const std::string fill = "1234\r\nabcdef\r\nwxyz";
    const ScreenCase cases[] = {
        {"insert chars",
         fill + "\x1b[2;2H\x1b[2@",
         {{0, "1234"}, {1, "a  bcdef"}, {2, "wxyz"}},
         1,
         1},
        {"inserted chars push off the end",
         fill + "\x1b[2;1H\x1b[78@",
         {{0, "1234"}, {1, std::string(78, ' ') + "ab"}, {2, "wxyz"}},
         1,
         0},
        {"delete chars", fill + "\x1b[2;2H\x1b[2P", {{0, "1234"}, {1, "adef"}, {2, "wxyz"}}, 1, 1},
        {"delete more than the row",
         fill + "\x1b[2;2H\x1b[99P",
         {{0, "1234"}, {1, "a"}, {2, "wxyz"}},
         1,
         1},
        {"erase chars", fill + "\x1b[2;2H\x1b[2X", {{0, "1234"}, {1, "a  def"}, {2, "wxyz"}}, 1, 1},
        {"erase chars stops at the row's end",
         fill + "\x1b[2;2H\x1b[9999X",
         {{0, "1234"}, {1, "a"}, {2, "wxyz"}},
         1,
         1},
        {"insert line", fill + "\x1b[2;3H\x1b[L", {{0, "1234"}, {2, "abcdef"}, {3, "wxyz"}}, 1, 2},
        {"insert lines push the bottom off",
         fill + "\x1b[25;1Hgone\x1b[1;1H\x1b[3L",
         {{3, "1234"}, {4, "abcdef"}, {5, "wxyz"}},
         0,
         0},
        {"delete line", fill + "\x1b[2;1H\x1b[M", {{0, "1234"}, {1, "wxyz"}}, 1, 0},
        {"delete lines", fill + "\x1b[1;1H\x1b[2M", {{0, "wxyz"}}, 0, 0},
    };
    for (const ScreenCase& c : cases)
        expect_screen(c);
}

TEST_F(AnsiConsoleTest, UnknownAndBrokenSequencesAreSwallowed) {
    const ScreenCase cases[] = {
        {"unknown sequences",
         "A\x1b[?7hB\x1b[5nC\x1b[3gD\x1b[1 qE\x1b[12;5;zF\x1bHG\x1b[=7hH",
         {{0, "ABCDEFGH"}},
         0,
         8},
        {"other escapes drop one byte", "a\x1bqb", {{0, "ab"}}, 0, 2},
        {"a second ESC starts afresh", "a\x1b\x1b[2Cb", {{0, "a  b"}}, 0, 4},
        {"a control breaks a sequence off and still acts", "abc\x1b[12\rX", {{0, "Xbc"}}, 0, 1},
        {"a sequence split over writes", "\x1b[2", {}, 0, 0},
    };
    for (const ScreenCase& c : cases)
        expect_screen(c);

    pc::console_write(";3H*");
    EXPECT_EQ(trimmed_row(1), "  *");

    // More parameters than are kept: the extra ones are read and dropped.
    pc::console_reset();
    std::string many = "\x1b[";
    for (int i = 0; i < 100; ++i)
        many += "1;";
    pc::console_write(many + "31m");
    EXPECT_EQ(pc::console_attr(), 0x0F);
}

TEST_F(AnsiConsoleTest, SgrAttributes) {
    const struct {
        const char* bytes;
        uint8_t attr;
    } cases[] = {
        {"", 0x07},
        {"\x1b[1m", 0x0F},
        {"\x1b[0;1;33m", 0x0E},
        {"\x1b[31m", 0x04},
        {"\x1b[34;43m", 0x61},
        {"\x1b[1;5;37;44m", 0x9F},
        {"\x1b[0;30;47m", 0x70},
        {"\x1b[30;47;5m", 0xF0},
        {"\x1b[36;41m", 0x43},
        {"\x1b[35;42m", 0x25},
        {"\x1b[7m", 0x70},
        {"\x1b[1;7m", 0x78},
        {"\x1b[33;44;7m", 0x61},
        {"\x1b[7;27m", 0x07},
        {"\x1b[1;22m", 0x07},
        {"\x1b[1;2m", 0x07},
        {"\x1b[5;25m", 0x07},
        {"\x1b[32;39m", 0x07},
        {"\x1b[41;49m", 0x07},
        {"\x1b[44;8m", 0x11},
        {"\x1b[10;12;99m", 0x07},
        {"\x1b[1;31m\x1b[m", 0x07},
        {"\x1b[1;31m\x1b[0m", 0x07},
        {"\x1b[31;;1m", 0x0F},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
        pc::console_reset();
        pc::console_write(c.bytes);
        EXPECT_EQ(pc::console_attr(), c.attr);
    }
}

TEST_F(AnsiConsoleTest, TextAndClearsUseTheCurrentAttribute) {
    pc::console_write("\x1b[1;33;44mA\x1b[0mB");
    EXPECT_EQ(pc::screen().cells[0][0], (pc::Cell{'A', 0x1E}));
    EXPECT_EQ(pc::screen().cells[0][1], (pc::Cell{'B', 0x07}));

    pc::console_write("\x1b[44m\x1b[2J");
    EXPECT_EQ(pc::screen().row_attrs(0), std::string(80, '\x17'));
    EXPECT_EQ(pc::screen().row_attrs(24), std::string(80, '\x17'));
    pc::console_write("\x1b[0;41m\x1b[1;5H\x1b[K");
    EXPECT_EQ(pc::screen().row_attrs(0), std::string(4, '\x17') + std::string(76, '\x47'));
}

TEST_F(AnsiConsoleTest, CursorHideAndShow) {
    pc::console_write("\x1b[?25l");
    EXPECT_FALSE(pc::screen().cursor_visible());
    pc::console_write("\x1b[?25h");
    EXPECT_TRUE(pc::screen().cursor_visible());
    EXPECT_EQ(pc::screen().cursor_start, 6);
    EXPECT_EQ(pc::screen().cursor_end, 7);
}

// ---- what a filter in the video chain sees

struct Request {
    pc::video_op op;
    int page = 0, row = 0, col = 0, count = 0;
    uint8_t ch = 0, attr = 0;
    int top = 0, left = 0, bottom = 0, right = 0, lines = 0;
    uint8_t fill = 0;
    bool operator==(const Request&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Request& r) {
    return os << std::hex << "{op " << int(r.op) << " page " << r.page << " row " << r.row
              << " col " << r.col << " count " << r.count << " ch " << int(r.ch) << " attr "
              << int(r.attr) << " window " << r.top << "," << r.left << "-" << r.bottom << ","
              << r.right << " lines " << r.lines << " fill " << int(r.fill) << "}";
}

std::vector<Request> requests;

// Records every request but the cursor and cell reads, which the console
// makes all the time and which change nothing.
void record(VideoRequest& request) {
    if (request.op != pc::video_op::read_cursor && request.op != pc::video_op::read_cell)
        requests.push_back({request.op, request.page, request.row, request.col, request.count,
                            request.ch, request.attr, request.window.top, request.window.left,
                            request.window.bottom, request.window.right, request.lines,
                            request.fill});
    pc::video_bios(request);
}

std::vector<Request> requests_for(const std::string& setup, const std::string& bytes) {
    pc::screen().clear();
    pc::console_reset();
    pc::console_write(setup);
    requests.clear();
    pc::video_set_handler(record);
    pc::console_write(bytes);
    pc::video_set_handler(pc::video_bios);
    return requests;
}

TEST_F(AnsiConsoleTest, RequestsTheConsoleMakes) {
    using R = std::vector<Request>;
    using enum pc::video_op;
    EXPECT_EQ(requests_for("\x1b[31m\x1b[5;5H", "\x1b[2J"),
              (R{{.op = scroll_up, .bottom = 24, .right = 79, .fill = 0x04}, {.op = set_cursor}}));
    EXPECT_EQ(requests_for("\x1b[3;80H", "x"),
              (R{{.op = write_char_attr, .count = 1, .ch = 'x', .attr = 0x07},
                 {.op = set_cursor, .row = 2},
                 {.op = teletype, .ch = '\n'}}));
    EXPECT_EQ(requests_for("\x1b[3;5H", "y"),
              (R{{.op = write_char_attr, .count = 1, .ch = 'y', .attr = 0x07},
                 {.op = set_cursor, .row = 2, .col = 5}}));
    EXPECT_EQ(requests_for("", "\r\n\b\a"), (R{{.op = teletype, .ch = '\r'},
                                               {.op = teletype, .ch = '\n'},
                                               {.op = teletype, .ch = '\b'},
                                               {.op = teletype, .ch = '\a'}}));
    // Insert and delete line run to the screen's bottom; a filter cuts them.
    EXPECT_EQ(
        requests_for("\x1b[5;1H", "\x1b[2L\x1b[3M"),
        (R{{.op = scroll_down, .top = 4, .bottom = 24, .right = 79, .lines = 2, .fill = 0x07},
           {.op = scroll_up, .top = 4, .bottom = 24, .right = 79, .lines = 3, .fill = 0x07}}));
    // J from the middle: a run of blanks for the rest of the row, a window below.
    EXPECT_EQ(requests_for("\x1b[3;11H", "\x1b[J"),
              (R{{.op = write_char_attr, .count = 70, .ch = ' ', .attr = 0x07},
                 {.op = scroll_up, .top = 3, .bottom = 24, .right = 79, .fill = 0x07}}));
    // 1K from column 10: to column 0, eleven blanks, and back.
    EXPECT_EQ(requests_for("\x1b[3;11H", "\x1b[1K"),
              (R{{.op = set_cursor, .row = 2},
                 {.op = write_char_attr, .count = 11, .ch = ' ', .attr = 0x07},
                 {.op = set_cursor, .row = 2, .col = 10}}));
}

// A guard of the kind the status bar installs: the cursor never goes below
// row 22 and no window reaches below it.
pc::video_handler guarded = nullptr;
void keep_bottom_rows(VideoRequest& request) {
    using enum pc::video_op;
    if (request.op == set_cursor && request.row > 22) request.row = 22;
    if ((request.op == scroll_up || request.op == scroll_down) && request.window.bottom > 22)
        request.window.bottom = 22;
    guarded(request);
}

TEST_F(AnsiConsoleTest, FilterChangesWhatTheConsoleDoes) {
    for (int col = 0; col < pc::SCREEN_COLS; ++col) {
        pc::screen().cells[23][col] = pc::Cell{'=', 0x70};
        pc::screen().cells[24][col] = pc::Cell{'-', 0x70};
    }
    guarded = pc::video_get_handler();
    pc::video_set_handler(keep_bottom_rows);
    pc::console_write("text\x1b[44m\x1b[2J\x1b[5;1Hmid\x1b[5;1H\x1b[L");
    pc::console_write("\x1b[25;1HHello\x1b[K\x1b[B");

    EXPECT_EQ(trimmed_row(0), "");
    EXPECT_EQ(trimmed_row(5), "mid");
    EXPECT_EQ(trimmed_row(22), "Hello");
    EXPECT_EQ(pc::screen().cursor_row, 22);
    EXPECT_EQ(pc::screen().cursor_col, 5);
    EXPECT_EQ(pc::screen().row_text(23), std::string(80, '='));
    EXPECT_EQ(pc::screen().row_text(24), std::string(80, '-'));
    EXPECT_EQ(pc::screen().row_attrs(24), std::string(80, '\x70'));
    EXPECT_EQ(pc::screen().row_attrs(22), std::string(80, '\x17'));
}

std::string tapped;
void tap(uint8_t byte) {
    tapped += char(byte);
}

TEST_F(AnsiConsoleTest, TapSeesEveryByteBeforeItActs) {
    tapped.clear();
    pc::console_set_tap(tap);
    const std::string bytes = "\x1b[1mA\r\n\x1b[?25l\x1bq";
    pc::console_write(bytes);
    EXPECT_EQ(tapped, bytes);
    EXPECT_EQ(pc::screen().cells[0][0], (pc::Cell{'A', 0x0F}));
}

}  // namespace
