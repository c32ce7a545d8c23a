// Writing one screen file to both sides, byte for byte, paged.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "door/caller_info.h"
#include "pc/ascii.h"
#include "pc/dos_file.h"
#include "pc/keyboard.h"
#include "serial/com.h"
#include "term/colors.h"
#include "term/input_watch.h"
#include "term/keys.h"
#include "term/output.h"
#include "term/paging.h"

namespace {

constexpr int MARKER_NO_PAGING = '{';
constexpr int MARKER_ANY_KEY = '@';

// The ANSI version of a screen is its name with G appended, used when the
// caller has ANSI and that file is there.
std::string choose_screen(const char* name) {
    if (caller_info.ansi_enabled) {
        std::string ansi_name = std::string(name) + "G";
        if (!file_missing(ansi_name.c_str())) return ansi_name;
    }
    return name;
}

bool abort_key(int16_t key) {
    return key == CTRL_K || key == CTRL_X;
}

// The raw poll while a file is written: no hotkeys, no letter rule, no
// time check. Everything typed is dropped except the abort keys.
// Returns true when the display is to be aborted.
bool poll_abort() {
    if (key_waiting() == 0) return false;
    int16_t key = 0;
    pc::Key local;
    if (pc::kbd_status(local)) {
        key = read_local_key();
        if (continuous_mode && !abort_key(key)) return false;
    }
    if (!caller_info.local_mode && !com_rx_empty()) {
        key = com_getc();
        if (continuous_mode && !abort_key(key)) return false;
    }
    return abort_key(key);
}

void apply_first_byte(int c) {
    if (c == EOF) return;
    if (c == MARKER_NO_PAGING) {
        paging_on = 0;
    } else if (c == MARKER_ANY_KEY) {
        prompt_style = PROMPT_ANY_KEY;
    } else {
        // Ctrl-Z is skipped wherever it stands, the first byte too.
        if (c != pc::ASCII_SUB) put_char_paged(uint8_t(c));
        prompt_style = PROMPT_MORE_REDISPLAY;
    }
}

void write_file(FILE* file) {
    while (!stop_display) {
        int c = std::getc(file);
        if (c == EOF) break;
        if (c != pc::ASCII_SUB) put_char_paged(uint8_t(c));
        if (redisplay_request) {
            std::rewind(file);
            redisplay_request = 0;
        }
        if (prompt_style != PROMPT_ANY_KEY && poll_abort()) {
            line_count = 0;
            new_lines(1);
            break;
        }
    }
}

}  // namespace

void show_file(const char* name) {
    std::string chosen = choose_screen(name);
    new_lines(1);
    watch_clock();
    FILE* file = pc::dos_fopen(chosen, "rb");
    if (!file) return;
    char* buffer = static_cast<char*>(std::malloc(SCREEN_BUFFER_SIZE));
    if (buffer) std::setvbuf(file, buffer, _IOFBF, SCREEN_BUFFER_SIZE);

    paging_on = 1;
    stop_display = 0;
    continuous_mode = 0;
    line_count = 0;
    put_color(ansi_bright_yellow);
    apply_first_byte(std::getc(file));
    set_cursor_visible(0);
    write_file(file);

    paging_on = 0;
    set_cursor_visible(1);
    std::fclose(file);
    std::free(buffer);
    prompt_style = PROMPT_MORE;
    redisplay_request = 0;
    new_lines(1);
}
