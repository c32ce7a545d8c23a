// The output primitives every other part of the door writes through.
#include "term/output.h"

#include <cstdio>
#include <cstring>

#include "caller/caller_info.h"
#include "pc/ansi_console.h"
#include "pc/ascii.h"
#include "pc/charset_line.h"
#include "pc/dos_file.h"
#include "pc/machine.h"
#include "pc/screen.h"
#include "pc/video.h"
#include "serial/com.h"
#include "term/colors.h"
#include "term/local_screen.h"
#include "term/page_check.h"

namespace {

constexpr char LINE_END[] = "\r\n";
constexpr char ERASE_ONE[] = "\b \b";
constexpr char CLEAR_ANSI[] = "\x1b[2J";
constexpr char CURSOR_HOME[] = "\x1b[H";
constexpr int MODE_MONOCHROME = 7;
constexpr uint8_t MONOCHROME_CURSOR_START = 12;
constexpr uint8_t MONOCHROME_CURSOR_END = 13;

bool caller_remote() {
    return caller_info.local_mode == 0;
}

void put_caller(const char* text) {
    if (caller_remote()) com_puts(text);
}

}  // namespace

void put_both(const char* text) {
    pc::console_write(text);
    put_caller(text);
}

void put_caller_char(uint8_t c) {
    if (caller_remote()) com_putc(c);
}

namespace {

void end_put_line(int bell, int new_line) {
    if (new_line == PUT_NEW_LINE) new_lines(1);
    // The bell is for the caller only, after the line end.
    if (bell == PUT_BELL) put_caller_char(pc::ASCII_BEL);
}

}  // namespace

void put_caller_echo(uint8_t c) {
    if (!com_caller_echoes()) put_caller_char(c);
}

void put_line(const char* text, int bell, int new_line) {
    put_both(text);
    end_put_line(bell, new_line);
}

void put_line_shown(const char* text, int bell, int new_line) {
    pc::console_write(pc::console_shown(text));
    put_caller(text);
    end_put_line(bell, new_line);
}

void put_color(const char* sequence) {
    if (!caller_info.ansi_enabled) return;
    put_both(sequence);
}

void put_error_line(const char* text) {
    put_color(ansi_bright_red);
    put_line(text, PUT_BELL, PUT_NEW_LINE);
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

void erase_prompt(int16_t width) {
    if (!caller_info.ansi_enabled) {
        erase_chars(width);
        return;
    }
    // Back over the prompt, then clear to the end of the line.
    char sequence[16];
    std::snprintf(sequence, sizeof sequence, "\x1b[%dD\x1b[K", int(width));
    put_color(sequence);
}

void put_char_paged(uint8_t c) {
    pc::console_putc(c);
    put_caller_char(c);
    if (c == pc::ASCII_LF) page_check();
}

void put_run_paged(const uint8_t* bytes, size_t count) {
    if (count == 0) return;
    pc::console_put_run(bytes, count);
    if (caller_remote()) {
        for (size_t sent = 0; sent < count;)
            sent += com_put_screen(bytes + sent, count - sent);
    }
    if (bytes[count - 1] == pc::ASCII_LF) page_check();
}

void clear_local_area() {
    pc::video_scroll_up(0, pc::ATTR_NORMAL, 0, 0, TEXT_LAST_ROW, pc::SCREEN_LAST_COL);
    pc::video_set_cursor(0, 0);
}

void clear_screen() {
    clear_local_area();
    clear_caller_screen();
}

void clear_caller_screen() {
    if (!caller_remote()) return;
    if (caller_info.ansi_enabled) {
        com_puts(CLEAR_ANSI);
        // Today's terminals leave the cursor where it was; ANSI.SYS homed it.
        if (pc::charset_chosen() == pc::charset::utf8) com_puts(CURSOR_HOME);
    } else
        com_putc(pc::ASCII_FF);
}

int set_cursor_visible(int flag) {
    if (flag == 0)
        pc::video_set_cursor_shape(pc::CURSOR_HIDDEN_START, 0);
    else if (pc::video_read_mode() == MODE_MONOCHROME)
        pc::video_set_cursor_shape(MONOCHROME_CURSOR_START, MONOCHROME_CURSOR_END);
    else
        pc::video_set_cursor_shape(pc::CURSOR_NORMAL_START, pc::CURSOR_NORMAL_END);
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
