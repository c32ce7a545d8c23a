// The output primitives every other part of the door writes through.
#include "term/output.h"

#include <cstring>

#include "door/caller_info.h"
#include "pc/ansi_console.h"
#include "pc/dos_file.h"
#include "pc/machine.h"
#include "pc/screen.h"
#include "pc/video.h"
#include "serial/com.h"
#include "term/paging.h"

namespace {

constexpr char LINE_END[] = "\r\n";
constexpr char ERASE_ONE[] = "\b \b";
constexpr char CLEAR_ANSI[] = "\x1b[2J";
constexpr uint8_t FORM_FEED = 0x0C;
constexpr uint8_t BELL = 0x07;
constexpr uint8_t LINE_FEED = 10;

constexpr int TEXT_BOTTOM_ROW = 22;
constexpr int LAST_COL = 79;
constexpr int MODE_MONOCHROME = 7;

bool caller_remote() {
    return caller_info.local_mode == 0;
}

void to_caller(const char* text) {
    if (caller_remote()) com_puts(text);
}

}  // namespace

void put_both(const char* text) {
    pc::console_write(text);
    to_caller(text);
}

void put_line(const char* text, int bell, int new_line) {
    put_both(text);
    if (new_line == 1) new_lines(1);
    // The bell is for the caller only, after the line end.
    if (bell == 1 && caller_remote()) com_putc(BELL);
}

void put_color(const char* sequence) {
    if (!caller_info.ansi_enabled) return;
    put_both(sequence);
}

void new_lines(uint8_t count) {
    for (unsigned i = 0; i < count; ++i) {
        put_both(LINE_END);
        page_check();
    }
}

void erase_chars(int16_t count) {
    for (int i = 0; i < count; ++i)
        put_both(ERASE_ONE);
}

void put_char_paged(uint8_t c) {
    pc::console_putc(c);
    if (caller_remote()) com_putc(c);
    if (c == LINE_FEED) page_check();
}

void clear_local_area() {
    pc::video_scroll_up(0, pc::ATTR_NORMAL, 0, 0, TEXT_BOTTOM_ROW, LAST_COL);
    pc::video_set_cursor(0, 0);
}

void clear_screen() {
    clear_local_area();
    if (!caller_remote()) return;
    if (caller_info.ansi_enabled)
        com_puts(CLEAR_ANSI);
    else
        com_putc(FORM_FEED);
}

int set_cursor_visible(int flag) {
    if (flag == 0)
        pc::video_set_cursor_shape(0x20, 0);  // bit 5 of the start line hides it
    else if (pc::video_read_mode() == MODE_MONOCHROME)
        pc::video_set_cursor_shape(12, 13);
    else
        pc::video_set_cursor_shape(6, 7);
    return 1;
}

int delay_ticks(uint16_t count) {
    pc::wait_ticks(count);
    return 0;
}

int file_missing(const char* path) {
    return pc::dos_file_missing(path);
}

char* trim_right(char* text) {
    size_t n = std::strlen(text);
    while (n > 0 && text[n - 1] == ' ')
        --n;
    text[n] = '\0';
    return text;
}
