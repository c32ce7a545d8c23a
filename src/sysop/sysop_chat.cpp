// Chat: the sysop's keys and the caller's bytes go to both screens, the
// sysop in green and the caller in white, wrapped by words at 76 columns.
// Chat time is given back to the caller as credit.
#include "sysop/sysop_chat.h"

#include <cstring>
#include <string>

#include "caller/caller_info.h"
#include "pc/ansi_console.h"
#include "pc/call_event.h"
#include "pc/keyboard.h"
#include "pc/machine.h"
#include "pc/std_streams.h"
#include "serial/com.h"
#include "sysop/time_watch.h"
#include "term/caller_keys.h"
#include "term/colors.h"
#include "term/input_watch.h"
#include "term/keys.h"
#include "term/output.h"
#include "term/page_check.h"

namespace {

uint8_t wrap_width = 0;
int8_t chat_column = 0;
int8_t word_len = 0;
char word_buf[WORD_BUF_SIZE] = {};

bool ends_chat(int16_t key) {
    return key == ESCAPE || key == CTRL_X;
}

bool local_key_waiting() {
    pc::Key key;
    return pc::kbd_status(key);
}

// A key in the queue, or still in the sysop's terminal: the queue holds
// 64, and a pasted line longer than that is still one burst.
bool local_key_still_waiting() {
    pc::Key key;
    return pc::kbd_status_now(key);
}

// The caller's colour is on: the caller's last burst was written last.
bool caller_colour_on = false;

// The sysop types until the keyboard is quiet or an end key comes: one
// colour change for the whole burst, as long as a local key waits.
int16_t sysop_burst(int16_t last_key) {
    put_color(ansi_bright_green);
    caller_colour_on = false;
    while (local_key_still_waiting()) {
        last_key = get_key();
        if (ends_chat(last_key) || last_key == CTRL_K) break;
        if (last_key >= 1 && last_key <= 255) chat_put(uint8_t(last_key));
    }
    return last_key;
}

// Set while the caller's own bytes are written: they are echoes.
bool writing_callers_typing = false;

// The caller's keys until none is left; Ctrl-X ends at once. A cursor
// or function key is dropped; a lone Escape is written as any other key
// and, last in the burst, ends the chat. took says whether any key came.
int16_t caller_burst(int16_t last_key, bool& took) {
    for (;;) {
        int16_t key = caller_key_take();
        if (key == KEY_NONE) break;
        if (!took) {
            if (!caller_colour_on) put_color(ansi_bright_white);
            caller_colour_on = true;
            writing_callers_typing = true;
            took = true;
        }
        if (key == KEY_CALLER_SEQUENCE) continue;
        last_key = key;
        if (key == CTRL_X) break;
        chat_put(uint8_t(key));
    }
    writing_callers_typing = false;
    return last_key;
}

void greet() {
    put_color(ansi_bright_green);
    new_lines(2);
    put_line("Hi, This Is ", PUT_NO_BELL, PUT_SAME_LINE);
    put_line_shown(caller_info.sysop_name.c_str(), PUT_BELL, PUT_NEW_LINE);
    new_lines(1);
}

void write_char(uint8_t c) {
    pc::console_putc(c);
    if (writing_callers_typing)
        put_caller_echo(c);
    else
        put_caller_char(c);
}

}  // namespace

void sysop_chat() {
    int16_t last_key = 0;
    caller_info.chat_mode = 1;
    wrap_width = CHAT_WRAP_WIDTH;
    chat_column = 0;
    word_len = 0;
    credit_timer(1);
    pc::call_event("chat begun");
    uint8_t saved_paging = paging_on;
    greet();
    caller_colour_on = false;

    while (!ends_chat(last_key)) {
        bool quiet = true;
        if (local_key_waiting()) {
            last_key = sysop_burst(last_key);
            quiet = false;
        }
        if (!caller_info.local_mode && caller_key_waiting()) {
            bool took = false;
            last_key = caller_burst(last_key, took);
            // A sequence still arriving is no key yet: the wait is for it.
            if (took) quiet = false;
        }
        // Quiet on both sides: the bar's clock is kept, and says when it
        // next turns, so the wait sleeps until then or until either side
        // types, not tick by tick.
        if (quiet) {
            watch_clock();
            wait_for_input();
        }
    }

    caller_info.chat_mode = 0;
    paging_on = saved_paging;
    caller_info.last_key_time = pc::machine().calendar_time();
    int16_t credit_before = caller_info.time_credit;
    credit_timer(0);
    pc::call_event("chat ended, %d minutes of credit",
                   int(caller_info.time_credit - credit_before));
    put_color(ansi_bright_yellow);
}

void chat_put(uint8_t c) {
    if (c == ' ') {
        std::memset(word_buf, 0, sizeof word_buf);
        word_len = 1;
        // A blank on a full line ends the line instead of being written.
        if (chat_column >= int(wrap_width)) {
            word_len = 0;
            c = '\r';
        }
    } else if (word_len != 0 && c != BACKSPACE && c != DELETE) {
        word_buf[word_len - 1] = char(c);
        ++word_len;
    }

    if (c == BACKSPACE || c == DELETE) {
        if (chat_column > 0) {
            erase_chars(1);
            --chat_column;
            if (word_len != 0) --word_len;
        }
    } else if (chat_column >= int(wrap_width) && c != '\r') {
        if (word_len == 0) {
            // No blank on this line: the word is just this character.
            word_buf[0] = char(c);
            word_len = 2;
        }
        wrap_word();
    } else {
        write_char(c);
        ++chat_column;
    }

    if (c == '\r') {
        pc::stdout_write("\n");
        put_caller_char('\n');
        chat_column = 0;
        word_len = 0;
        word_buf[0] = 0;
    }
}

void wrap_word() {
    int n = word_len - 1;
    // The character being typed is not on the screen yet.
    erase_chars(int16_t(n - 1));
    put_both("\r\n");
    // Only the word's n characters: word_buf may hold more behind them.
    std::string word(word_buf, size_t(n));
    put_both(word.c_str());
    ++line_count;
    chat_column = int8_t(n);
    word_len = 0;
    word_buf[0] = 0;
}

void chat_reset() {
    wrap_width = 0;
    chat_column = 0;
    word_len = 0;
    word_buf[0] = 0;
    caller_colour_on = false;
    writing_callers_typing = false;
}
