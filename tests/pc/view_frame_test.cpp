// The attach messages: a view that applies the frames it is sent shows
// the door's Screen; what is not a well-formed message is refused.
#include "pc/view_frame.h"

#include <gtest/gtest.h>

namespace {

using pc::Screen;

// Nothing here checks the width, so the text must fit between col and the row's end: at column 79,
// one character.
void put_text(Screen& screen, int row, int col, const std::string& text, uint8_t attr) {
    for (size_t i = 0; i < text.size(); ++i)
        screen.cells[row][col + int(i)] = pc::Cell{uint8_t(text[i]), attr};
}

// The cursor's shape counts as well as its place, so a view that missed the hiding of the cursor
// is not the same.
bool same(const Screen& a, const Screen& b) {
    for (int r = 0; r < pc::SCREEN_ROWS; ++r)
        if (a.row_text(r) != b.row_text(r) || a.row_attrs(r) != b.row_attrs(r)) return false;
    return a.cursor_row == b.cursor_row && a.cursor_col == b.cursor_col &&
           a.cursor_start == b.cursor_start && a.cursor_end == b.cursor_end;
}

TEST(ViewFrame, AFullFrameThenChangesRebuildTheScreen) {
    Screen door, view;
    put_text(door, 0, 0, "Welcome \xC9\xCD\xBB", 0x0E);
    put_text(door, 23, 0, " 1 (Local) Lois", 0x70);
    door.cursor_row = 3;
    door.cursor_col = 7;
    std::string full = pc::frame_screen(view, door, true);
    EXPECT_LE(full.size(), pc::FRAME_MAX_SIZE);
    ASSERT_TRUE(pc::frame_apply(full, view));
    EXPECT_TRUE(same(view, door));

    // Two changes far apart and one close by: only they travel.
    Screen before = door;
    put_text(door, 1, 0, "x", 0x07);
    put_text(door, 1, 3, "y", 0x07);
    put_text(door, 24, 79, "z", 0x70);
    door.cursor_start = pc::CURSOR_HIDDEN_START;
    // The view has applied the full frame, so before is what it shows; changes against another
    // screen could leave stale cells.
    std::string changes = pc::frame_screen(before, door, false);
    // The letter and cursor take 5 bytes, a run 4 plus 2 per cell. Three one-cell runs give 5 + 18
    // = 23; joining x and y over their gap gives 5 + 12 + 6, also 23.
    EXPECT_LT(changes.size(), 40u);
    ASSERT_TRUE(pc::frame_apply(changes, view));
    EXPECT_TRUE(same(view, door));

    // Nothing changed: nothing to send. The cursor alone is a change.
    EXPECT_EQ(pc::frame_screen(door, door, false), "");
    Screen moved = door;
    moved.cursor_col = 8;
    std::string cursor_only = pc::frame_screen(door, moved, false);
    // The letter and four cursor bytes, with no run.
    EXPECT_EQ(cursor_only.size(), 5u);
    ASSERT_TRUE(pc::frame_apply(cursor_only, view));
    EXPECT_EQ(view.cursor_col, 8);
}

TEST(ViewFrame, MalformedScreenMessagesAreRefused) {
    Screen door, view;
    std::string good = pc::frame_screen(view, door, true);
    // After the letter and the cursor come runs: a cell offset and a cell count, low byte first,
    // then two bytes per cell. CFh 07h is 1999, the last of 25 x 80 cells, so a count of 2 goes
    // one past it. Messages with zero bytes need their length given, or the literal would end
    // early.
    const std::string cases[] = {
        "",
        "F",
        std::string("K\x01\x02"),
        std::string("F\x19\x00\x06\x07", 5),          // cursor row 25
        std::string("F\x00\x50\x06\x07", 5),          // cursor column 80
        std::string("F\x00\x00\x06\x07\x00\x00", 7),  // run header cut short
        std::string("F\x00\x00\x06\x07\xCF\x07\x02\x00"
                    "AaBb",
                    13),  // run past the last cell
        std::string("F\x00\x00\x06\x07\x00\x00\x02\x00"
                    "Aa",
                    11),  // cells missing
        good.substr(0, good.size() - 1),
    };
    for (const std::string& message : cases)
        EXPECT_FALSE(pc::frame_apply(message, view)) << testing::PrintToString(message);
    EXPECT_TRUE(pc::frame_apply(good, view));
}

TEST(ViewFrame, KeysEndsAndRefusalsRoundTrip) {
    pc::Key key;
    ASSERT_TRUE(pc::frame_read_key(pc::frame_key(pc::Key{0, pc::SCAN_F10}), key));
    EXPECT_EQ(key.scan, pc::SCAN_F10);
    EXPECT_EQ(key.ascii, 0);
    EXPECT_FALSE(pc::frame_read_key("K\x01", key));

    int errorlevel = -1;
    std::string reason;
    ASSERT_TRUE(pc::frame_read_end(pc::frame_end(-99, "lost carrier"), errorlevel, reason));
    // The errorlevel comes back as one byte's value: -99 becomes 256 - 99 = 157.
    EXPECT_EQ(errorlevel, 157);
    EXPECT_EQ(reason, "lost carrier");
    EXPECT_FALSE(pc::frame_read_end("E", errorlevel, reason));

    int rows = 0;
    ASSERT_TRUE(pc::frame_read_size(pc::frame_size(22), rows));
    EXPECT_EQ(rows, 22);
    // Refused are a missing count, zero rows, 24 rows, a byte too many and another message's
    // letter.
    for (const std::string& bad : {std::string("S"), std::string("S\x00", 2), std::string("S\x18"),
                                   std::string("S\x05\x05"), std::string("K\x05")})
        EXPECT_FALSE(pc::frame_read_size(bad, rows)) << testing::PrintToString(bad);
    // The refused messages left the earlier value alone.
    EXPECT_EQ(rows, 22);

    ASSERT_TRUE(pc::frame_read_refused(pc::frame_refused("held by pid 7"), reason));
    EXPECT_EQ(reason, "held by pid 7");
    EXPECT_FALSE(pc::frame_read_refused("F", reason));
}

}  // namespace
