// The ANSI console on any bytes, with the status bar's guard in front of
// the video service or without it (the first byte says which).
// Invariants: the cursor stays on the screen; with the guard, rows 23 and
// 24 are never written by console output and the cursor never goes below
// row 22.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "pc/ansi_console.h"
#include "pc/screen.h"
#include "pc/video.h"
#include "sysop/video_guard.h"

namespace {

constexpr uint8_t BAR_MARK = 0xB1;
constexpr uint8_t BAR_ATTR = 0x70;

void mark_bar_rows() {
    for (int row = 23; row <= 24; ++row)
        for (pc::Cell& cell : pc::screen().cells[row])
            cell = pc::Cell{BAR_MARK, BAR_ATTR};
}

bool bar_rows_intact() {
    for (int row = 23; row <= 24; ++row)
        for (const pc::Cell& cell : pc::screen().cells[row])
            if (cell.ch != BAR_MARK || cell.attr != BAR_ATTR) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    bool guarded = data[0] & 1;
    pc::screen().clear();
    pc::console_reset();
    pc::video_set_handler(pc::video_bios);
    if (guarded) {
        mark_bar_rows();
        guard_install();
    }
    for (size_t i = 1; i < size; ++i) {
        pc::console_putc(data[i]);
        int row, col;
        pc::video_read_cursor(row, col);
        if (row < 0 || row > pc::SCREEN_LAST_ROW || col < 0 || col > pc::SCREEN_LAST_COL)
            std::abort();
        if (guarded && row > 22) std::abort();
    }
    if (guarded && !bar_rows_intact()) std::abort();
    if (guarded) guard_remove();
    return 0;
}
