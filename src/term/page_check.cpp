// The check after every line end: counts lines against the caller's
// screen, lets the sysop's hotkeys through during output, and stops at a
// full page with the MORE prompt.
#include "term/page_check.h"

#include <algorithm>

#include "caller/caller_info.h"
#include "pc/keyboard.h"
#include "pc/machine.h"
#include "serial/com.h"
#include "term/colors.h"
#include "term/hotkey_table.h"
#include "term/input_watch.h"
#include "term/keys.h"
#include "term/output.h"
#include "term/prompts.h"
#include "term/show_file.h"

uint8_t paging_on = 0;
uint8_t prompt_style = PROMPT_MORE;
uint8_t stop_display = 0;
uint8_t continuous_mode = 0;
uint8_t redisplay_request = 0;
int16_t line_count = 0;

namespace {

// Set while a line end is being checked. Line ends written from inside that
// check (a hotkey's messages, or the farewell when the time or the caller's
// patience runs out at the prompt) still count, but never stop for a prompt
// of their own: the caller would have to answer it to be let go, and a
// time-out there would come round again without end.
bool checking_line_end = false;

// The lines of the page being written, fixed as it begins.
int16_t page_lines = 0;

constexpr char MORE_ANSI[] =
    "\x1b[1;31;40mMORE - \x1b[33m[\x1b[31mY\x1b[33m]es, [\x1b[31mN\x1b[33m]o, "
    "[\x1b[31mC\x1b[33m]ontinous\x1b[0m ";
constexpr char MORE_PLAIN[] = "MORE - [Y]es, [N]o, [C]ontinous ";
constexpr char MORE_REDISPLAY_ANSI[] =
    "\x1b[1;31;40mMORE - \x1b[33m[\x1b[31mY\x1b[33m]es, [\x1b[31mN\x1b[33m]o, "
    "[\x1b[31mC\x1b[33m]ontinous, [\x1b[31mR\x1b[33m]edisplay\x1b[0m ";
constexpr char MORE_REDISPLAY_PLAIN[] = "MORE - [Y]es, [N]o, [C]ontinous, [R]edisplay ";
constexpr int16_t MORE_WIDTH = 32;
constexpr int16_t MORE_REDISPLAY_WIDTH = 45;

// The sysop's keys that act while text is being written, known by their
// scan code.
bool sysop_output_key(uint8_t scan) {
    const Hotkey* hotkey = hotkey_find(scan);
    return hotkey != nullptr && hotkey->during_output;
}

void pass_sysop_keys() {
    pc::Key waiting;
    if (pc::kbd_status(waiting) && sysop_output_key(waiting.scan)) get_key();
}

bool more_answer(int16_t key) {
    return key == KEY_ENTER || key == 'Y' || key == 'N' || key == 'C' || key == ' ' ||
           (key == 'R' && prompt_style == PROMPT_MORE_REDISPLAY);
}

int16_t ask_more() {
    bool redisplay = prompt_style == PROMPT_MORE_REDISPLAY;
    const char* prompt =
        redisplay ? (caller_info.ansi_enabled ? MORE_REDISPLAY_ANSI : MORE_REDISPLAY_PLAIN)
                  : (caller_info.ansi_enabled ? MORE_ANSI : MORE_PLAIN);
    put_line(prompt, PUT_NO_BELL, PUT_SAME_LINE);
    int16_t key;
    for (;;) {
        watch_silence();
        key = get_key();
        if (more_answer(key)) break;
        if (key == KEY_NONE) wait_for_input();
    }
    // The prompt erases itself; the answer is never echoed.
    erase_prompt(redisplay ? MORE_REDISPLAY_WIDTH : MORE_WIDTH);
    put_color(ansi_bright_yellow);
    return key;
}

void act_on_answer(int16_t key) {
    if (key == 'N') {
        new_lines(1);
        stop_display = 1;
        continuous_mode = 0;
    } else if (key == 'C') {
        continuous_mode = 1;
    } else if (key == 'R') {
        redisplay_request = 1;
    }
}

// The lines a page holds: the drop file's page length, unless the line
// tells a screen no taller than that. Then it is one line less than the
// screen, so that the prompt fits under the page and no line scrolls off
// unseen. A new size (the caller resizing) counts from the next page.
int16_t page_length() {
    int16_t rows = com_caller_rows();
    int16_t lines = caller_info.screen_lines;
    if (rows >= 2 && lines >= rows) return int16_t(rows - 1);
    return lines;
}

// One line end: counted, the sysop's keys let through, and at a full page
// the prompt, unless this check runs inside another.
void count_line(bool nested) {
    if (line_count == 0) page_lines = page_length();
    ++line_count;
    pass_sysop_keys();
    if (line_count < page_lines) return;

    line_count = 0;
    if (page_lines == 0) continuous_mode = 1;
    if (continuous_mode && key_waiting() != 0) {
        int16_t key = get_key();
        if (key == CTRL_K || key == CTRL_X) continuous_mode = 0;
    }
    if (continuous_mode) return;
    caller_info.last_key_time = pc::machine().calendar_time();
    if (!paging_on || nested) return;

    // The page's answer is a key typed once the caller has the page; an
    // abort key before that ends the display as No would.
    if (prompt_style != PROMPT_ANY_KEY && display_catch_up()) {
        act_on_answer('N');
        return;
    }
    set_cursor_visible(1);
    if (prompt_style == PROMPT_ANY_KEY)
        wait_any_key();
    else
        act_on_answer(ask_more());
    set_cursor_visible(0);
}

}  // namespace

void page_check() {
    bool nested = checking_line_end;
    checking_line_end = true;
    count_line(nested);
    checking_line_end = nested;
}

int16_t page_quiet_lines() {
    if (checking_line_end || line_count == 0 || !pc::kbd_queue_empty()) return 0;
    return int16_t(std::max(page_lines - line_count - 1, 0));
}

void page_lines_passed(int16_t lines) {
    line_count = int16_t(line_count + lines);
}

void paging_reset() {
    paging_on = 0;
    prompt_style = PROMPT_MORE;
    stop_display = 0;
    continuous_mode = 0;
    redisplay_request = 0;
    line_count = 0;
    checking_line_end = false;
    page_lines = 0;
}
