// The sysop's view on terminals of every size: which text rows show, where
// the bar and the notice go.
#include "pc/view_layout.h"

#include <gtest/gtest.h>

namespace {

struct layout_case {
    int lines, cols, cursor_row;
    pc::ViewLayout expected;
};

TEST(ViewLayout, TerminalSizes) {
    const layout_case cases[] = {
        // The PC's own size, and taller or wider: the screen as it is.
        {25, 80, 22, {80, 0, 23, 23, -1}},
        {40, 132, 5, {80, 0, 23, 23, -1}},
        // One row short: the 22 rows ending at the cursor, the bar below.
        {24, 80, 22, {80, 1, 22, 22, -1}},
        {24, 80, 3, {80, 0, 22, 22, -1}},
        {24, 80, 21, {80, 0, 22, 22, -1}},
        // The bar being drawn has the cursor on its rows for a moment:
        // the text area does not jump.
        {24, 80, 24, {80, 1, 22, 22, -1}},
        // Too small: the notice on the last row, the bar above it.
        {20, 60, 22, {60, 6, 17, 17, 19}},
        {25, 79, 22, {79, 1, 22, 22, 24}},
        {26, 79, 10, {79, 0, 23, 23, 25}},
        {3, 80, 22, {80, 0, 0, 0, 2}},
        // No room for the bar: the text and the notice.
        {2, 80, 22, {80, 22, 1, -1, 1}},
        {1, 80, 22, {80, 0, 0, -1, 0}},
        {0, 0, 0, {0, 0, 0, -1, -1}},
    };
    for (const layout_case& c : cases) {
        pc::ViewLayout got = pc::view_layout(c.lines, c.cols, c.cursor_row);
        EXPECT_EQ(got, c.expected)
            << c.cols << "x" << c.lines << " cursor row " << c.cursor_row << ": got cols "
            << got.cols << " top " << got.text_top << " rows " << got.text_rows << " bar "
            << got.bar_row << " notice " << got.notice_row;
    }
}

}  // namespace
