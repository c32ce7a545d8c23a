// The video service: the handler chain every screen request goes through,
// and the default handler that acts on the Screen as the PC BIOS does in
// colour text mode 3 on page 0.
#include "pc/video.h"

#include <algorithm>
#include <cstring>

#include "pc/ascii.h"
#include "pc/screen.h"

namespace pc {

namespace {

video_handler current_handler = video_bios;

int video_clamp_row(int row) {
    return std::clamp(row, 0, SCREEN_LAST_ROW);
}

int video_clamp_col(int col) {
    return std::clamp(col, 0, SCREEN_LAST_COL);
}

// Coordinates past the screen are pulled back onto it, as the BIOS of a
// colour card effectively does.
VideoWindow video_window_on_screen(const VideoWindow& w) {
    return {video_clamp_row(w.top), video_clamp_col(w.left), video_clamp_row(w.bottom),
            video_clamp_col(w.right)};
}

void video_blank_row(Screen& s, int row, const VideoWindow& w, uint8_t fill) {
    std::fill(&s.cells[row][w.left], &s.cells[row][w.right] + 1, Cell{' ', fill});
}

// Moves `count` rows of the window from row `from` to row `to`, a block
// per row; the ranges may overlap.
void video_move_rows(Screen& s, int to, int from, int count, const VideoWindow& w) {
    int width = w.right - w.left + 1;
    bool upward = to < from;
    for (int i = 0; i < count; ++i) {
        int k = upward ? i : count - 1 - i;
        std::memmove(&s.cells[to + k][w.left], &s.cells[from + k][w.left], sizeof(Cell) * width);
    }
}

// Scrolls the window by `lines` rows; up when `up`, else down. A count of
// 0 or more than the window's height blanks the whole window. A window
// the screen's width moves whole rows, which the Screen does without
// copying them.
void video_scroll(Screen& s, const VideoRequest& request, bool up) {
    VideoWindow w = video_window_on_screen(request.window);
    if (w.top > w.bottom || w.left > w.right) return;
    int height = w.bottom - w.top + 1;
    int lines = request.lines;
    if (lines <= 0 || lines > height) lines = height;
    if (w.left == 0 && w.right == SCREEN_LAST_COL) {
        s.cells.scroll(w.top, w.bottom, lines, up, Cell{' ', request.fill});
        return;
    }
    int kept = height - lines;
    if (up) {
        video_move_rows(s, w.top, w.top + lines, kept, w);
        for (int row = w.bottom - lines + 1; row <= w.bottom; ++row)
            video_blank_row(s, row, w, request.fill);
    } else {
        video_move_rows(s, w.top + lines, w.top, kept, w);
        for (int row = w.top; row < w.top + lines; ++row)
            video_blank_row(s, row, w, request.fill);
    }
}

// Writes `count` copies from the cursor on, row after row, stopping at the
// end of the screen; the cursor stays where it is.
void video_repeat(Screen& s, const VideoRequest& request, bool with_attr) {
    int cell = s.cursor_row * SCREEN_COLS + s.cursor_col;
    int end = cell + std::min(request.count, SCREEN_ROWS * SCREEN_COLS - cell);
    for (; cell < end; ++cell) {
        Cell& c = s.cells[cell / SCREEN_COLS][cell % SCREEN_COLS];
        c.ch = request.ch;
        if (with_attr) c.attr = request.attr;
    }
}

void video_run(Screen& s, const VideoRequest& request) {
    int row = video_clamp_row(request.row);
    int col = video_clamp_col(request.col);
    int count = std::min(request.count, SCREEN_COLS - col);
    if (request.text == nullptr || count <= 0) return;
    Cell* cell = &s.cells[row][col];
    for (int i = 0; i < count; ++i)
        cell[i] = Cell{request.text[i], request.attr};
    s.cursor_row = row;
    s.cursor_col = std::min(col + count, SCREEN_LAST_COL);
}

// A line feed on the bottom row scrolls the whole screen, filling the new
// row with the attribute found under the cursor.
void video_line_feed(Screen& s) {
    if (s.cursor_row < SCREEN_LAST_ROW) {
        ++s.cursor_row;
        return;
    }
    VideoRequest scroll{.op = video_op::scroll_up,
                        .window = {0, 0, SCREEN_LAST_ROW, SCREEN_LAST_COL},
                        .lines = 1,
                        .fill = s.cells[s.cursor_row][s.cursor_col].attr};
    video_scroll(s, scroll, true);
}

void video_teletype_byte(Screen& s, uint8_t byte) {
    switch (byte) {
        case ASCII_BEL:
            return;
        case ASCII_BS:
            if (s.cursor_col > 0) --s.cursor_col;
            return;
        case ASCII_CR:
            s.cursor_col = 0;
            return;
        case ASCII_LF:
            video_line_feed(s);
            return;
        default:
            s.cells[s.cursor_row][s.cursor_col].ch = byte;
            if (++s.cursor_col > SCREEN_LAST_COL) {
                s.cursor_col = 0;
                video_line_feed(s);
            }
    }
}

void video_read_cursor_into(const Screen& s, VideoRequest& request) {
    request.row = s.cursor_row;
    request.col = s.cursor_col;
    request.shape = {s.cursor_start, s.cursor_end};
}

void video_read_cell_into(const Screen& s, VideoRequest& request) {
    const Cell& cell = s.cells[s.cursor_row][s.cursor_col];
    request.ch = cell.ch;
    request.attr = cell.attr;
}

void video_read_mode_into(VideoRequest& request) {
    request.mode = VIDEO_MODE_COLOR_TEXT;
    request.columns = SCREEN_COLS;
    request.page = 0;
}

void video_scroll_call(video_op op, int lines, uint8_t fill, int top, int left, int bottom,
                       int right) {
    VideoRequest request{
        .op = op, .window = {top, left, bottom, right}, .lines = lines, .fill = fill};
    video_call(request);
}

}  // namespace

void video_call(VideoRequest& request) {
    screen_settle();
    video_handler handler = current_handler ? current_handler : video_bios;
    handler(request);
}

video_handler video_get_handler() {
    return current_handler;
}

void video_set_handler(video_handler handler) {
    screen_settle();
    current_handler = handler;
}

void video_bios(VideoRequest& request) {
    Screen& s = screen();
    bool page0 = request.page == 0;
    switch (request.op) {
        case video_op::set_cursor_shape:
            s.cursor_start = request.shape.start;
            s.cursor_end = request.shape.end;
            break;
        case video_op::set_cursor:
            if (!page0) break;
            s.cursor_row = video_clamp_row(request.row);
            s.cursor_col = video_clamp_col(request.col);
            break;
        case video_op::read_cursor:
            if (page0) video_read_cursor_into(s, request);
            break;
        case video_op::scroll_up:
            video_scroll(s, request, true);
            break;
        case video_op::scroll_down:
            video_scroll(s, request, false);
            break;
        case video_op::read_cell:
            if (page0) video_read_cell_into(s, request);
            break;
        case video_op::write_char_attr:
            if (page0) video_repeat(s, request, true);
            break;
        case video_op::write_char:
            if (page0) video_repeat(s, request, false);
            break;
        case video_op::teletype:
            if (page0) video_teletype_byte(s, request.ch);
            break;
        case video_op::write_run:
            if (page0) video_run(s, request);
            break;
        case video_op::read_mode:
            video_read_mode_into(request);
            break;
        default:
            break;
    }
}

void video_set_cursor(int row, int col) {
    VideoRequest request{.op = video_op::set_cursor, .row = row, .col = col};
    video_call(request);
}

void video_read_cursor(int& row, int& col) {
    VideoRequest request{.op = video_op::read_cursor};
    video_call(request);
    row = request.row;
    col = request.col;
}

void video_scroll_up(int lines, uint8_t fill, int top, int left, int bottom, int right) {
    video_scroll_call(video_op::scroll_up, lines, fill, top, left, bottom, right);
}

void video_scroll_down(int lines, uint8_t fill, int top, int left, int bottom, int right) {
    video_scroll_call(video_op::scroll_down, lines, fill, top, left, bottom, right);
}

void video_set_cursor_shape(uint8_t start, uint8_t end) {
    VideoRequest request{.op = video_op::set_cursor_shape, .shape = {start, end}};
    video_call(request);
}

int video_read_mode() {
    VideoRequest request{.op = video_op::read_mode};
    video_call(request);
    return request.mode;
}

void video_read_char_attr(uint8_t& ch, uint8_t& attr) {
    VideoRequest request{.op = video_op::read_cell};
    video_call(request);
    ch = request.ch;
    attr = request.attr;
}

void video_write_char_attr(uint8_t ch, uint8_t attr, int count) {
    if (count <= 0) return;
    VideoRequest request{.op = video_op::write_char_attr, .count = count, .ch = ch, .attr = attr};
    video_call(request);
}

void video_write_char(uint8_t ch, int count) {
    if (count <= 0) return;
    VideoRequest request{.op = video_op::write_char, .count = count, .ch = ch};
    video_call(request);
}

void video_teletype(uint8_t ch) {
    VideoRequest request{.op = video_op::teletype, .ch = ch};
    video_call(request);
}

void video_write_run(const uint8_t* text, int count, uint8_t attr, int row, int col) {
    if (count <= 0) return;
    VideoRequest request{.op = video_op::write_run,
                         .row = row,
                         .col = col,
                         .count = std::min(count, SCREEN_COLS),
                         .attr = attr,
                         .text = text};
    video_call(request);
}

namespace {

int text_rows = VIDEO_TEXT_ROWS;

}  // namespace

int video_text_rows() {
    return text_rows;
}

void video_set_text_rows(int rows) {
    rows = std::clamp(rows, 1, VIDEO_TEXT_ROWS);
    int row = 0;
    int col = 0;
    video_read_cursor(row, col);
    if (row >= rows && row < VIDEO_TEXT_ROWS) {
        int shift = row - (rows - 1);
        video_scroll_up(shift, ATTR_NORMAL, 0, 0, VIDEO_TEXT_ROWS - 1, SCREEN_LAST_COL);
        video_set_cursor(rows - 1, col);
    }
    text_rows = rows;
}

}  // namespace pc
