// The two prompts every screen of the door uses: the line editor and the
// any-key prompt. Both wait in the key poll and watch for an idle caller.
#include "term/prompts.h"

#include <cstring>
#include <string_view>

#include "caller/caller_info.h"
#include "pc/machine.h"
#include "pc/std_streams.h"
#include "term/caller_keys.h"
#include "term/colors.h"
#include "term/input_watch.h"
#include "term/keys.h"
#include "term/output.h"

namespace {

constexpr char ANY_KEY_ANSI[] = "\x1b[1;33;40mPress [\x1b[31mAny Key\x1b[33m] To Continue\x1b[0m ";
constexpr char ANY_KEY_PLAIN[] = "Press [Any Key] To Continue ";
constexpr int16_t ANY_KEY_WIDTH = 28;

bool printable(int16_t key) {
    return key >= 32 && key <= 126;
}

// A cursor or function key of the caller's is a key too, taken whole.
bool ends_any_key(int16_t key) {
    return printable(key) || key == KEY_ENTER || key == CTRL_X || key == CTRL_K ||
           key == KEY_CALLER_SEQUENCE;
}

// Echoes a typed character: locally through standard output, to the caller
// through the port.
void echo_typed(char c) {
    pc::stdout_write(std::string_view(&c, 1));
    put_caller_echo(uint8_t(c));
}

}  // namespace

void input_line(char* buffer) {
    put_color(ansi_bright_white);
    // The field takes one character more than the text it starts with.
    size_t field = std::strlen(buffer);
    caller_info.last_key_time = pc::machine().calendar_time();
    size_t i = 0;
    for (;;) {
        int16_t key = get_key();
        if (key == KEY_NONE) {
            watch_silence();
            wait_for_input();
            continue;
        }
        if (key == KEY_STATUS_PAGE) {
            put_color(ansi_bright_white);  // the bar may have changed the colour
        } else if (key == BACKSPACE) {
            if (i > 0) {
                erase_chars(1);
                buffer[--i] = ' ';
            }
        } else if (key == KEY_ENTER) {
            break;
        } else if (printable(key) && i <= field) {
            buffer[i++] = char(key);
            echo_typed(char(key));
        }
    }
    trim_right(buffer);
    new_lines(1);
}

void wait_any_key() {
    put_line(caller_info.ansi_enabled ? ANY_KEY_ANSI : ANY_KEY_PLAIN, PUT_NO_BELL, PUT_SAME_LINE);
    caller_info.last_key_time = pc::machine().calendar_time();
    for (;;) {
        watch_silence();
        int16_t key = get_key();
        if (ends_any_key(key)) break;
        if (key == KEY_NONE) wait_for_input();
    }
    erase_prompt(ANY_KEY_WIDTH);
    put_color(ansi_bright_yellow);
}
