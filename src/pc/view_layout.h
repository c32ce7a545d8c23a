// Where the sysop's view puts the PC's 80x25 screen on a terminal of any
// size: the text area's rows that fit, the status bar below them, and a
// notice line when the terminal is smaller than the view needs. Pure, so
// that the local view and an attached one lay out alike.
#pragma once

namespace pc {

// The smallest terminal that shows the whole bar and a text area without
// a notice: one text row fewer than the PC has is made up by following the
// cursor.
constexpr int VIEW_MIN_COLS = 80;
constexpr int VIEW_MIN_ROWS = 24;

struct ViewLayout {
    int cols = 0;         // columns of the Screen shown, from column 0
    int text_top = 0;     // the first text area row shown (terminal row 0)
    int text_rows = 0;    // how many text area rows are shown
    int bar_row = -1;     // terminal row of the bar's first row; -1 when it does not fit
    int notice_row = -1;  // terminal row of the notice; -1 when none is needed
    bool operator==(const ViewLayout&) const = default;
};

// The layout for a terminal of lines x cols with the Screen's cursor on
// cursor_row. A text area cut short shows the rows ending at the cursor,
// where the newest lines are.
ViewLayout view_layout(int lines, int cols, int cursor_row);

}  // namespace pc
