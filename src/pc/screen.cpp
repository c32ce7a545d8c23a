// The one text screen of the machine and the views of it that the host's
// renderer and the tests read.
#include "pc/screen.h"

namespace pc {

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
