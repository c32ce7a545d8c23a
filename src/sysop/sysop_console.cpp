// The sysop's hotkeys and watches. A key bound here is acted on inside
// the key poll, wherever the door is waiting.
#include "sysop/sysop_console.h"

#include "caller/caller_info.h"
#include "pc/call_event.h"
#include "pc/saturate.h"
#include "sysop/status_bar.h"
#include "sysop/sysop_chat.h"
#include "sysop/sysop_shell.h"
#include "sysop/time_watch.h"
#include "term/call_end.h"
#include "term/hotkey_table.h"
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
    sysop_shell();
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

int16_t show_bar_page(int16_t page) {
    status_bar(page);
    return KEY_STATUS_PAGE;
}

int16_t bar_summary_key(int16_t) {
    return show_bar_page(STATUS_PAGE_SUMMARY);
}

int16_t bar_keys_key(int16_t) {
    return show_bar_page(STATUS_PAGE_KEYS);
}

int16_t bar_details_key(int16_t) {
    return show_bar_page(STATUS_PAGE_DETAILS);
}

// Held at the 16-bit field's limits, never wrapped.
int16_t change_time(bool up) {
    caller_info.time_credit =
        pc::saturating_add16(caller_info.time_credit, up ? TIME_STEP_MINUTES : -TIME_STEP_MINUTES);
    pc::call_event(up ? "sysop added 5 minutes, credit %d" : "sysop took 5 minutes, credit %d",
                   int(caller_info.time_credit));
    return KEY_NONE;
}

int16_t time_up_key(int16_t) {
    return change_time(true);
}

int16_t time_down_key(int16_t) {
    return change_time(false);
}

// Answering a page is left to the door's own caller of the poll.
int16_t pass_key(int16_t code) {
    return code;
}

// The function that carries out a hotkey's action; null for none.
key_action action_function(hotkey_action action) {
    switch (action) {
        case hotkey_action::none:
            return nullptr;
        case hotkey_action::shell:
            return shell_key;
        case hotkey_action::throw_out:
            return throw_out_key;
        case hotkey_action::chat:
            return chat_key;
        case hotkey_action::bar_summary:
            return bar_summary_key;
        case hotkey_action::bar_keys:
            return bar_keys_key;
        case hotkey_action::bar_details:
            return bar_details_key;
        case hotkey_action::time_up:
            return time_up_key;
        case hotkey_action::time_down:
            return time_down_key;
        case hotkey_action::answer_page:
            return pass_key;
    }
    return nullptr;
}

// key_bind drops a binding past its table's end.
static_assert(hotkey_count([](const Hotkey& hotkey) {
                  return hotkey.action != hotkey_action::none;
              }) <= KEY_BINDINGS_SIZE);

}  // namespace

void sysop_console_install() {
    for (const Hotkey& hotkey : HOTKEY_TABLE)
        if (key_action action = action_function(hotkey.action)) key_bind(hotkey.code(), action);
    input_watch_install({status_clock, check_time_left, check_idle});
}

void sysop_console_reset() {
    key_bindings_reset();
    input_watch_reset();
    status_bar_reset();
    time_watch_reset();
    chat_reset();
}
