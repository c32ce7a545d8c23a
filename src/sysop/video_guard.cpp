// The filter in front of the video service that keeps rows 23 and 24 for
// the status bar: whoever writes the screen (the door, a screen file's
// ANSI sequences, a program in the sysop's shell) scrolls only rows 0-22,
// or the fewer rows a shell's pty has while it runs (pc::video_text_rows).
#include "sysop/video_guard.h"

#include "pc/ascii.h"
#include "pc/screen.h"
#include "pc/video.h"
#include "term/local_screen.h"

namespace {

// The handler the guard passes every request on to.
pc::video_handler saved_video_vector = nullptr;
// Set while the bar draws itself.
bool bar_drawing = false;
// Set while the guard's own scroll runs through the chain.
int guard_busy = 0;

// The last text row writers may use now: row 22, or a higher one while
// the sysop's shell runs on a pty of fewer rows (pc::video_text_rows).
int text_last_row() {
    return pc::video_text_rows() - 1;
}

void pass_on(pc::VideoRequest& request) {
    if (saved_video_vector) saved_video_vector(request);
}

void scroll_guarded() {
    ++guard_busy;
    scroll_text_area();
    --guard_busy;
}

// A run starting in a bar row, as its bytes one at a time would go: the
// first lands where it starts, the cursor put one column on scrolls the
// text area (as any cursor put into the bar does) and the rest follow on
// row 22 from its first column.
void run_from_bar(const pc::VideoRequest& request) {
    pc::VideoRequest first = request;
    first.count = 1;
    pass_on(first);
    scroll_guarded();
    if (request.count <= 1) return;
    pc::VideoRequest rest = request;
    rest.text = request.text + 1;
    rest.count = request.count - 1;
    rest.row = text_last_row();
    rest.col = 0;
    pass_on(rest);
}

int cursor_row() {
    int row, col;
    pc::video_read_cursor(row, col);  // passes the guard unchanged
    return row;
}

}  // namespace

void guard_install() {
    saved_video_vector = pc::video_get_handler();
    pc::video_set_handler(video_guard);
}

void guard_remove() {
    if (saved_video_vector) pc::video_set_handler(saved_video_vector);
    saved_video_vector = nullptr;
    bar_drawing = false;
    guard_busy = 0;
}

void guard_let_bar_through(bool drawing) {
    // What the console still holds was written before the bar drew.
    pc::screen_settle();
    bar_drawing = drawing;
}

void scroll_text_area() {
    pc::video_scroll_up(1, pc::ATTR_NORMAL, 0, 0, text_last_row(), pc::SCREEN_LAST_COL);
    pc::video_set_cursor(text_last_row(), 0);
}

void video_guard(pc::VideoRequest& request) {
    if (guard_busy || bar_drawing) return pass_on(request);
    switch (request.op) {
        case pc::video_op::set_cursor:
            // A cursor put into the bar scrolls the text area instead.
            if (request.row > text_last_row()) {
                scroll_guarded();
                request.row = text_last_row();
                request.col = 0;
            }
            break;
        case pc::video_op::scroll_up:
        case pc::video_op::scroll_down:
            // A window reaching into the bar ends at the last text row
            // (22), full width.
            if (request.window.bottom > text_last_row()) {
                request.window.bottom = text_last_row();
                request.window.right = pc::SCREEN_LAST_COL;
            }
            break;
        case pc::video_op::write_run:
            if (request.row > text_last_row() && request.count > 0) return run_from_bar(request);
            break;
        case pc::video_op::teletype:
            // A line feed on the last text row scrolls the text area; the
            // request becomes a cursor read so the BIOS writes nothing.
            if (request.ch == pc::ASCII_LF && cursor_row() == text_last_row()) {
                request = pc::VideoRequest{.op = pc::video_op::read_cursor};
                scroll_guarded();
            }
            break;
        default:
            break;
    }
    pass_on(request);
}
