// The sysop's hotkeys and watches. A key bound here is acted on inside
// the key poll, wherever the door is waiting.
#include "sysop/sysop_console.h"

#include "door/caller_info.h"
#include "pc/call_event.h"
#include "pc/saturate.h"
#include "sysop/dos_shell.h"
#include "sysop/status_bar.h"
#include "sysop/sysop_chat.h"
#include "sysop/time_watch.h"
#include "term/call_end.h"
#include "term/input_watch.h"
#include "term/key_bindings.h"
#include "term/keys.h"
#include "term/output.h"

namespace {

constexpr int16_t TIME_STEP_MINUTES = 5;
constexpr int16_t STATUS_PAGE_SUMMARY = 0;
constexpr int16_t STATUS_PAGE_KEYS = 2;
constexpr int16_t STATUS_PAGE_DETAILS = 4;

int16_t shell_key(int16_t) {
    dos_shell();
    return KEY_ENTER;
}

[[noreturn]] int16_t throw_out_key(int16_t) {
    pc::call_end_reason("sysop returned the caller to the BBS");
    new_lines(1);
    put_error_line("Returning You To The BBS");
    call_end(0);
}

int16_t chat_key(int16_t) {
    if (caller_info.chat_mode) return KEY_NONE;
    sysop_chat();
    return KEY_ENTER;
}

int16_t page_key(int16_t code) {
    if (code == KEY_HOME)
        status_bar(STATUS_PAGE_SUMMARY);
    else if (code == KEY_END)
        status_bar(STATUS_PAGE_KEYS);
    else
        status_bar(STATUS_PAGE_DETAILS);
    return KEY_STATUS_PAGE;
}

// Held at the 16-bit field's limits, never wrapped.
int16_t time_key(int16_t code) {
    bool up = code == KEY_UP;
    caller_info.time_credit =
        pc::saturating_add16(caller_info.time_credit, up ? TIME_STEP_MINUTES : -TIME_STEP_MINUTES);
    pc::call_event(up ? "sysop added 5 minutes, credit %d" : "sysop took 5 minutes, credit %d",
                   int(caller_info.time_credit));
    return KEY_NONE;
}

// Answering a page is left to the door's own caller of the poll.
int16_t pass_key(int16_t code) {
    return code;
}

}  // namespace

void sysop_console_install() {
    key_bind(KEY_F5, shell_key);
    key_bind(KEY_F8, throw_out_key);
    key_bind(KEY_F10, chat_key);
    key_bind(KEY_HOME, page_key);
    key_bind(KEY_END, page_key);
    key_bind(KEY_PGDN, page_key);
    key_bind(KEY_UP, time_key);
    key_bind(KEY_DOWN, time_key);
    key_bind(KEY_CTRL_F10, pass_key);
    input_watch_install({status_clock, check_time_left, check_idle});
}

void sysop_console_reset() {
    key_bindings_reset();
    input_watch_reset();
    status_bar_reset();
    time_watch_reset();
    chat_reset();
}
