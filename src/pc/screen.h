// The PC's text screen: 80x25 cells of a CP437 byte and an attribute, with
// the cursor's place and shape. Only video page 0 exists.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace pc {

constexpr int SCREEN_COLS = 80;
constexpr int SCREEN_ROWS = 25;
constexpr int SCREEN_LAST_COL = SCREEN_COLS - 1;
constexpr int SCREEN_LAST_ROW = SCREEN_ROWS - 1;
constexpr uint8_t ATTR_NORMAL = 0x07;  // light grey on black

// Cursor shapes as start and end scan lines: the colour card's underline
// cursor, and bit 5 of the start line, which hides the cursor.
constexpr uint8_t CURSOR_NORMAL_START = 6;
constexpr uint8_t CURSOR_NORMAL_END = 7;
constexpr uint8_t CURSOR_HIDDEN_START = 0x20;

struct Cell {
    uint8_t ch = ' ';
    uint8_t attr = ATTR_NORMAL;
    bool operator==(const Cell&) const = default;
};

using ScreenRow = std::span<Cell, SCREEN_COLS>;
using ScreenRowView = std::span<const Cell, SCREEN_COLS>;

// The cells, reached row by row as cells[row][col]. Each row is kept in a
// place of its own and a table says which place holds which row, so that
// scrolling a full-width window moves entries of the table, not the
// cells: a line end at the bottom of the screen copies no screen.
class ScreenCells {
  public:
    ScreenRow operator[](int row) { return ScreenRow(kept_[place_[size_t(row)]]); }
    ScreenRowView operator[](int row) const { return ScreenRowView(kept_[place_[size_t(row)]]); }
    // Rows top to bottom (full width) moved up by `lines`, or down when
    // not `up`; the rows that come in are blank. 1 <= lines <= the rows.
    void scroll(int top, int bottom, int lines, bool up, Cell blank);

  private:
    static constexpr std::array<uint8_t, SCREEN_ROWS> rows_in_order() {
        std::array<uint8_t, SCREEN_ROWS> order = {};
        for (int row = 0; row < SCREEN_ROWS; ++row)
            order[size_t(row)] = uint8_t(row);
        return order;
    }
    Cell kept_[SCREEN_ROWS][SCREEN_COLS];
    std::array<uint8_t, SCREEN_ROWS> place_ = rows_in_order();
};

struct Screen {
    ScreenCells cells;
    int cursor_row = 0;
    int cursor_col = 0;
    // Cursor shape as the BIOS holds it: start and end scan lines; bit 5 of
    // the start line hides the cursor.
    uint8_t cursor_start = CURSOR_NORMAL_START;
    uint8_t cursor_end = CURSOR_NORMAL_END;

    bool cursor_visible() const { return (cursor_start & CURSOR_HIDDEN_START) == 0; }
    // The row's characters as bytes, trailing blanks kept (80 bytes).
    std::string row_text(int row) const;
    // The row's attributes, one byte each.
    std::string row_attrs(int row) const;
    void clear();
};

// A writer may hold bytes that are not on the Screen yet (the console
// keeps a run of printable bytes and writes it as one request). It names
// the function that writes them here; before anyone looks at or changes
// the Screen, through screen() or the video chain, that function runs
// once, so what anyone sees is what byte-at-a-time output would show.
using screen_pending_writer = void (*)();
void screen_set_pending(screen_pending_writer writer);
// Has the pending writer write what it holds, if anything.
inline screen_pending_writer screen_pending = nullptr;
inline void screen_settle() {
    if (screen_pending == nullptr) return;
    screen_pending_writer writer = screen_pending;
    screen_pending = nullptr;
    writer();
}

// The one screen of the machine; settled first.
Screen& screen();

}  // namespace pc
