// The one text screen of the machine and the views of it that the host's
// renderer and the tests read.
#include "pc/screen.h"

#include <algorithm>

namespace pc {

void ScreenCells::scroll(int top, int bottom, int lines, bool up, Cell blank) {
    auto first = place_.begin() + top;
    auto last = place_.begin() + bottom + 1;
    // The places of the rows that leave are those of the rows that come.
    std::rotate(first, up ? first + lines : last - lines, last);
    int blank_top = up ? bottom - lines + 1 : top;
    for (int row = blank_top; row < blank_top + lines; ++row)
        std::ranges::fill((*this)[row], blank);
}

std::string Screen::row_text(int row) const {
    std::string text(SCREEN_COLS, ' ');
    for (int col = 0; col < SCREEN_COLS; ++col)
        text[col] = char(cells[row][col].ch);
    return text;
}

std::string Screen::row_attrs(int row) const {
    std::string attrs(SCREEN_COLS, char(ATTR_NORMAL));
    for (int col = 0; col < SCREEN_COLS; ++col)
        attrs[col] = char(cells[row][col].attr);
    return attrs;
}

void Screen::clear() {
    *this = Screen{};
}

void screen_set_pending(screen_pending_writer writer) {
    screen_pending = writer;
}

Screen& screen() {
    static Screen the_screen;
    screen_settle();
    return the_screen;
}

}  // namespace pc
