// The clock on page 0 of the status bar, refreshed from the key poll at
// most once a minute.
#include "door/caller_info.h"
#include "pc/machine.h"
#include "sysop/status_bar.h"
#include "term/output.h"

int32_t clock_last = 0;
int16_t clock_first_call = 1;

namespace {

constexpr int CLOCK_COL = 74;
constexpr int CLOCK_CHARS = 5;  // HH:MM

}  // namespace

void status_clock() {
    int32_t now = pc::machine().calendar_time();
    if (clock_first_call) {
        clock_last = now;
        clock_first_call = 0;
        return;
    }
    if (!clock_showing) return;
    if (now - clock_last < CLOCK_REFRESH_SECONDS) return;
    clock_last = now;
    read_clock_text();

    bar_drawing = 1;
    int row, col;
    pc::video_read_cursor(row, col);
    set_cursor_visible(0);
    pc::video_set_cursor(STATUS_TOP_ROW, CLOCK_COL);
    for (int i = 0; i < CLOCK_CHARS; ++i) {
        // Without an attribute, so the colon keeps its blink.
        pc::video_write_char(uint8_t(clock_text[i]), 1);
        pc::video_set_cursor(STATUS_TOP_ROW, CLOCK_COL + 1 + i);
    }
    pc::video_set_cursor(row, col);
    set_cursor_visible(1);
    bar_drawing = 0;
}
