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

struct Window {
    int top, left, bottom, right;
};

// Coordinates past the screen are pulled back onto it, as the BIOS of a
// colour card effectively does; only page 0 exists here.
Window video_window(const VideoRegs& regs) {
    return {std::min<int>(regs.ch, SCREEN_LAST_ROW), std::min<int>(regs.cl, SCREEN_LAST_COL),
            std::min<int>(regs.dh, SCREEN_LAST_ROW), std::min<int>(regs.dl, SCREEN_LAST_COL)};
}

void video_blank_row(Screen& s, int row, const Window& w, uint8_t fill) {
    std::fill(&s.cells[row][w.left], &s.cells[row][w.right] + 1, Cell{' ', fill});
}

// Moves `count` rows of the window from row `from` to row `to` in one go:
// a full-width window is one block of memory, a narrower one a block per
// row. The ranges may overlap.
void video_move_rows(Screen& s, int to, int from, int count, const Window& w) {
    if (count <= 0) return;
    int width = w.right - w.left + 1;
    if (width == SCREEN_COLS) {
        std::memmove(&s.cells[to][0], &s.cells[from][0], sizeof(Cell) * SCREEN_COLS * count);
        return;
    }
    bool upward = to < from;
    for (int i = 0; i < count; ++i) {
        int k = upward ? i : count - 1 - i;
        std::memmove(&s.cells[to + k][w.left], &s.cells[from + k][w.left], sizeof(Cell) * width);
    }
}

// Scrolls the window by `lines` rows; up when `up`, else down. A count of
// 0 or more than the window's height blanks the whole window.
void video_scroll(Screen& s, const VideoRegs& regs, bool up) {
    Window w = video_window(regs);
    if (w.top > w.bottom || w.left > w.right) return;
    int height = w.bottom - w.top + 1;
    int lines = regs.al;
    if (lines == 0 || lines > height) lines = height;
    int kept = height - lines;
    if (up) {
        video_move_rows(s, w.top, w.top + lines, kept, w);
        for (int row = w.bottom - lines + 1; row <= w.bottom; ++row)
            video_blank_row(s, row, w, regs.bh);
    } else {
        video_move_rows(s, w.top + lines, w.top, kept, w);
        for (int row = w.top; row < w.top + lines; ++row)
            video_blank_row(s, row, w, regs.bh);
    }
}

// Writes CX copies from the cursor on, row after row, stopping at the end
// of the screen; the cursor stays where it is.
void video_repeat(Screen& s, const VideoRegs& regs, bool with_attr) {
    int cell = s.cursor_row * SCREEN_COLS + s.cursor_col;
    int end = std::min(cell + int(regs.cx()), SCREEN_ROWS * SCREEN_COLS);
    for (; cell < end; ++cell) {
        Cell& c = s.cells[cell / SCREEN_COLS][cell % SCREEN_COLS];
        c.ch = regs.al;
        if (with_attr) c.attr = regs.bl;
    }
}

void video_run(Screen& s, const VideoRegs& regs) {
    int row = std::min<int>(regs.dh, SCREEN_LAST_ROW);
    int col = std::min<int>(regs.dl, SCREEN_LAST_COL);
    int count = std::min<int>(regs.cx(), SCREEN_COLS - col);
    if (regs.text == nullptr || count <= 0) return;
    Cell* cell = &s.cells[row][col];
    for (int i = 0; i < count; ++i)
        cell[i] = Cell{regs.text[i], regs.bl};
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
    VideoRegs scroll;
    scroll.al = 1;
    scroll.bh = s.cells[s.cursor_row][s.cursor_col].attr;
    scroll.dh = SCREEN_LAST_ROW;
    scroll.dl = SCREEN_LAST_COL;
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

uint8_t video_clamp_byte(int value) {
    return uint8_t(std::clamp(value, 0, 255));
}

VideoRegs video_request(video_function function) {
    VideoRegs regs;
    regs.ah = function;
    return regs;
}

void video_scroll_call(video_function function, int lines, uint8_t fill, int top, int left,
                       int bottom, int right) {
    VideoRegs regs = video_request(function);
    regs.al = video_clamp_byte(lines);
    regs.bh = fill;
    regs.ch = video_clamp_byte(top);
    regs.cl = video_clamp_byte(left);
    regs.dh = video_clamp_byte(bottom);
    regs.dl = video_clamp_byte(right);
    video_call(regs);
}

}  // namespace

void video_call(VideoRegs& regs) {
    screen_settle();
    video_handler handler = current_handler ? current_handler : video_bios;
    handler(regs);
}

video_handler video_get_handler() {
    return current_handler;
}

void video_set_handler(video_handler handler) {
    screen_settle();
    current_handler = handler;
}

void video_bios(VideoRegs& regs) {
    Screen& s = screen();
    bool page0 = regs.bh == 0;
    switch (regs.ah) {
        case VIDEO_SET_CURSOR_SHAPE:
            s.cursor_start = regs.ch;
            s.cursor_end = regs.cl;
            break;
        case VIDEO_SET_CURSOR:
            if (!page0) break;
            s.cursor_row = std::min<int>(regs.dh, SCREEN_LAST_ROW);
            s.cursor_col = std::min<int>(regs.dl, SCREEN_LAST_COL);
            break;
        case VIDEO_READ_CURSOR:
            if (!page0) break;
            regs.dh = uint8_t(s.cursor_row);
            regs.dl = uint8_t(s.cursor_col);
            regs.ch = s.cursor_start;
            regs.cl = s.cursor_end;
            break;
        case VIDEO_SCROLL_UP:
            video_scroll(s, regs, true);
            break;
        case VIDEO_SCROLL_DOWN:
            video_scroll(s, regs, false);
            break;
        case VIDEO_READ_CHAR_ATTR:
            if (!page0) break;
            regs.al = s.cells[s.cursor_row][s.cursor_col].ch;
            regs.ah = s.cells[s.cursor_row][s.cursor_col].attr;
            break;
        case VIDEO_WRITE_CHAR_ATTR:
            if (page0) video_repeat(s, regs, true);
            break;
        case VIDEO_WRITE_CHAR:
            if (page0) video_repeat(s, regs, false);
            break;
        case VIDEO_TELETYPE:
            if (page0) video_teletype_byte(s, regs.al);
            break;
        case VIDEO_WRITE_RUN:
            if (page0) video_run(s, regs);
            break;
        case VIDEO_READ_MODE:
            regs.al = VIDEO_MODE_COLOR_TEXT;
            regs.ah = SCREEN_COLS;
            regs.bh = 0;
            break;
        default:
            break;
    }
}

void video_set_cursor(int row, int col) {
    VideoRegs regs = video_request(VIDEO_SET_CURSOR);
    regs.dh = video_clamp_byte(row);
    regs.dl = video_clamp_byte(col);
    video_call(regs);
}

void video_read_cursor(int& row, int& col) {
    VideoRegs regs = video_request(VIDEO_READ_CURSOR);
    video_call(regs);
    row = regs.dh;
    col = regs.dl;
}

void video_scroll_up(int lines, uint8_t fill, int top, int left, int bottom, int right) {
    video_scroll_call(VIDEO_SCROLL_UP, lines, fill, top, left, bottom, right);
}

void video_scroll_down(int lines, uint8_t fill, int top, int left, int bottom, int right) {
    video_scroll_call(VIDEO_SCROLL_DOWN, lines, fill, top, left, bottom, right);
}

void video_set_cursor_shape(uint8_t start, uint8_t end) {
    VideoRegs regs = video_request(VIDEO_SET_CURSOR_SHAPE);
    regs.ch = start;
    regs.cl = end;
    video_call(regs);
}

int video_read_mode() {
    VideoRegs regs = video_request(VIDEO_READ_MODE);
    video_call(regs);
    return regs.al;
}

void video_read_char_attr(uint8_t& ch, uint8_t& attr) {
    VideoRegs regs = video_request(VIDEO_READ_CHAR_ATTR);
    video_call(regs);
    ch = regs.al;
    attr = regs.ah;
}

void video_write_char_attr(uint8_t ch, uint8_t attr, int count) {
    if (count <= 0) return;
    VideoRegs regs = video_request(VIDEO_WRITE_CHAR_ATTR);
    regs.al = ch;
    regs.bl = attr;
    regs.set_cx(uint16_t(std::min(count, 0xFFFF)));
    video_call(regs);
}

void video_write_char(uint8_t ch, int count) {
    if (count <= 0) return;
    VideoRegs regs = video_request(VIDEO_WRITE_CHAR);
    regs.al = ch;
    regs.set_cx(uint16_t(std::min(count, 0xFFFF)));
    video_call(regs);
}

void video_teletype(uint8_t ch) {
    VideoRegs regs = video_request(VIDEO_TELETYPE);
    regs.al = ch;
    video_call(regs);
}

void video_write_run(const uint8_t* text, int count, uint8_t attr, int row, int col) {
    if (count <= 0) return;
    VideoRegs regs = video_request(VIDEO_WRITE_RUN);
    regs.al = 1;
    regs.bl = attr;
    regs.set_cx(uint16_t(std::min(count, int(SCREEN_COLS))));
    regs.dh = video_clamp_byte(row);
    regs.dl = video_clamp_byte(col);
    regs.text = text;
    video_call(regs);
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
