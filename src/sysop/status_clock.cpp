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

void write_clock_char(char c) {
    pc::VideoRegs regs;
    regs.ah = pc::VIDEO_WRITE_CHAR;  // keeps the cell's attribute, so the colon blinks on
    regs.al = uint8_t(c);
    regs.bh = 0;
    regs.set_cx(1);
    pc::video_call(regs);
}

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
    for (int i = 0; i < 5; ++i) {
        write_clock_char(clock_text[i]);
        pc::video_set_cursor(STATUS_TOP_ROW, CLOCK_COL + 1 + i);
    }
    pc::video_set_cursor(row, col);
    set_cursor_visible(1);
    bar_drawing = 0;
}
