// The one poll for input: the caller's bytes come first, then the sysop's
// keys, whose hotkeys are acted on here before anything is returned.
#include "term/keys.h"

#include "door/caller_info.h"
#include "door/door_exit.h"
#include "pc/call_event.h"
#include "pc/keyboard.h"
#include "pc/machine.h"
#include "pc/saturate.h"
#include "serial/com.h"
#include "sysop/dos_shell.h"
#include "sysop/status_bar.h"
#include "sysop/sysop_chat.h"
#include "sysop/time_watch.h"
#include "term/output.h"

namespace {

constexpr int16_t TIME_STEP_MINUTES = 5;

// Letters reach the door in upper case, except in chat where the sysop and
// the caller talk as they type.
int16_t letter_rule(int16_t code) {
    if (!caller_info.chat_mode && code >= 'a' && code <= 'z') return int16_t(code - 32);
    return code;
}

[[noreturn]] void throw_caller_out() {
    pc::call_end_reason("sysop returned the caller to the BBS");
    new_lines(1);
    put_error_line("Returning You To The BBS");
    door_exit(0);
}

// The sysop's hotkeys; a key not in the table is nothing.
int16_t hotkey(int16_t code) {
    switch (code) {
        case KEY_F5:
            dos_shell();
            return KEY_ENTER;
        case KEY_F8:
            throw_caller_out();
        case KEY_F10:
            if (caller_info.chat_mode) return KEY_NONE;
            sysop_chat();
            return KEY_ENTER;
        case KEY_HOME:
            status_bar(0);
            return key_status_page;
        case KEY_END:
            status_bar(2);
            return key_status_page;
        case KEY_PGDN:
            status_bar(4);
            return key_status_page;
        // Held at the 16-bit field's limits, never wrapped.
        case KEY_UP:
            caller_info.time_credit =
                pc::saturating_add16(caller_info.time_credit, TIME_STEP_MINUTES);
            pc::call_event("sysop added 5 minutes, credit %d", int(caller_info.time_credit));
            return KEY_NONE;
        case KEY_DOWN:
            caller_info.time_credit =
                pc::saturating_add16(caller_info.time_credit, -TIME_STEP_MINUTES);
            pc::call_event("sysop took 5 minutes, credit %d", int(caller_info.time_credit));
            return KEY_NONE;
        case key_ctrl_f10:
            return key_ctrl_f10;
        default:
            return KEY_NONE;
    }
}

}  // namespace

int16_t read_local_key() {
    pc::Key key = pc::kbd_read();
    if (key.ascii != 0) return key.ascii;
    return int16_t(KEY_EXTENDED + key.scan);
}

int16_t key_waiting() {
    pc::Key key;
    // A waiting extended key has no ASCII code and reads as nothing, and
    // then the caller's side is not looked at either.
    if (pc::kbd_status(key)) return key.ascii;
    return com_peek();
}

int16_t get_key() {
    status_clock();
    check_time_left();
    if (!caller_info.local_mode && !com_rx_empty()) {
        int16_t byte = com_getc();
        if (byte <= 0) return KEY_NONE;
        return letter_rule(byte);
    }
    pc::Key waiting;
    if (!pc::kbd_status(waiting)) return KEY_NONE;
    int16_t code = read_local_key();
    if (code >= 1 && code <= 254) return letter_rule(code);
    return hotkey(code);
}

void wait_for_input() {
    pc::machine().idle();
}
