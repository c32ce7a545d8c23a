// The video service: every request made of the screen goes through an
// installable handler chain, like the BIOS video interrupt. The default
// handler acts on the Screen; a filter installed in front of it sees the
// request as a typed struct, may change it, and passes it on.
#pragma once

#include <cstdint>

namespace pc {

// What a request asks; the fields of VideoRequest each one reads, and
// those it fills in (->), are given beside it.
enum class video_op : uint8_t {
    set_cursor_shape,  // shape
    set_cursor,        // page, row, col
    read_cursor,       // page -> row, col, shape
    scroll_up,         // lines (0 blanks), fill, window
    scroll_down,       // as scroll up, the other way
    read_cell,         // page -> ch, attr at the cursor
    write_char_attr,   // page, ch, attr, count from the cursor
    write_char,        // page, ch, count; keeps the cells' attributes
    teletype,          // page, ch
    // A run of characters with one attribute kept to one row: page, attr,
    // count, row and col where it starts, text the characters. The run is
    // cut at the row's end and the cursor is left after it (on the last
    // column at most). Written byte by byte it would be, for each
    // character, a write at the cursor and a cursor put one column on.
    write_run,
    read_mode,  // -> mode, columns, page
};

// A rectangle of the screen, corners included.
struct VideoWindow {
    int top = 0, left = 0, bottom = 0, right = 0;
};

// The scan lines the cursor spans; a start with bit 5 set hides it.
struct VideoCursorShape {
    uint8_t start = 0, end = 0;
};

// One request of the video service. Coordinates past the screen are
// pulled back onto it. Only page 0 exists: a request that names a page
// (those with page beside them above) does nothing for another.
struct VideoRequest {
    video_op op = video_op::read_mode;  // reading the mode changes nothing
    int page = 0;
    int row = 0, col = 0;
    int count = 0;
    uint8_t ch = 0, attr = 0;
    VideoWindow window{};
    int lines = 0;
    uint8_t fill = 0;
    const uint8_t* text = nullptr;
    VideoCursorShape shape{};
    int mode = 0, columns = 0;
};

using video_handler = void (*)(VideoRequest&);

// Makes a video request through the installed chain.
void video_call(VideoRequest& request);
// The handler now installed, and installing another (the filter keeps the
// one it replaces and passes requests on to it).
video_handler video_get_handler();
void video_set_handler(video_handler handler);
// The default handler: the BIOS acting on the Screen.
void video_bios(VideoRequest& request);

// Convenience calls through the chain.
void video_set_cursor(int row, int col);
void video_read_cursor(int& row, int& col);
void video_scroll_up(int lines, uint8_t fill, int top, int left, int bottom, int right);
void video_scroll_down(int lines, uint8_t fill, int top, int left, int bottom, int right);
void video_set_cursor_shape(uint8_t start, uint8_t end);
int video_read_mode();
void video_read_char_attr(uint8_t& ch, uint8_t& attr);
void video_write_char_attr(uint8_t ch, uint8_t attr, int count);
void video_write_char(uint8_t ch, int count);
void video_teletype(uint8_t ch);
void video_write_run(const uint8_t* text, int count, uint8_t attr, int row, int col);

constexpr int VIDEO_MODE_COLOR_TEXT = 3;

// The rows of the text area that writers may use, from the top: the PC's
// 23 (the status bar keeps rows 23 and 24), or fewer while the sysop's
// shell runs on a pty that has fewer, so that its programs scroll where
// they take the bottom to be. The status bar's guard keeps the rows below
// them as it keeps the bar's.
constexpr int VIDEO_TEXT_ROWS = 23;
int video_text_rows();
// Sets them (1 to 23; 23 for all). A cursor below the new last row takes
// the text up with it, so that the row it is on stays its row.
void video_set_text_rows(int rows);

}  // namespace pc
