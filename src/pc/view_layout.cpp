// The sysop's view laid out on the terminal it has: text rows, then the
// bar, then the notice, from the top.
#include "pc/view_layout.h"

#include <algorithm>

#include "pc/screen.h"

namespace pc {

namespace {

constexpr int VIEW_TEXT_ROWS = SCREEN_ROWS - 2;
constexpr int VIEW_BAR_ROWS = 2;

// The first row of a window of rows that ends at the cursor, kept inside
// the text area. The bar draws with the cursor on its own rows: the text
// area then follows its last row.
int view_window_top(int rows, int cursor_row) {
    if (rows <= 0) return 0;
    int last = std::clamp(cursor_row, 0, VIEW_TEXT_ROWS - 1);
    return std::clamp(last - rows + 1, 0, VIEW_TEXT_ROWS - rows);
}

}  // namespace

ViewLayout view_layout(int lines, int cols, int cursor_row) {
    ViewLayout layout;
    lines = std::max(lines, 0);
    layout.cols = std::clamp(cols, 0, SCREEN_COLS);
    bool too_small = lines < VIEW_MIN_ROWS || cols < VIEW_MIN_COLS;
    int room = too_small ? std::max(lines - 1, 0) : lines;
    if (too_small && lines > 0) layout.notice_row = room;
    if (room >= VIEW_TEXT_ROWS + VIEW_BAR_ROWS) {
        layout.text_rows = VIEW_TEXT_ROWS;
        layout.bar_row = VIEW_TEXT_ROWS;
        // A tall terminal has room for the notice right under the bar.
        if (layout.notice_row >= 0) layout.notice_row = SCREEN_ROWS;
    } else if (room >= VIEW_BAR_ROWS) {
        layout.text_rows = room - VIEW_BAR_ROWS;
        layout.bar_row = room - VIEW_BAR_ROWS;
    } else {
        layout.text_rows = room;
    }
    layout.text_top = view_window_top(layout.text_rows, cursor_row);
    return layout;
}

}  // namespace pc
