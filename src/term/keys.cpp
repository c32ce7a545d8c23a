// The one poll for input: the caller's bytes come first, then the sysop's
// keys; a key outside the ASCII range is handed to its binding before
// anything is returned.
#include "term/keys.h"

#include "caller/caller_info.h"
#include "pc/idle_deadline.h"
#include "pc/keyboard.h"
#include "pc/machine.h"
#include "serial/com.h"
#include "term/caller_keys.h"
#include "term/input_watch.h"
#include "term/key_bindings.h"

namespace {

// Letters reach the door in upper case, except in chat where the sysop and
// the caller talk as they type.
int16_t letter_rule(int16_t code) {
    if (!caller_info.chat_mode && code >= 'a' && code <= 'z') return int16_t(code - 32);
    return code;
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
    if (caller_info.local_mode) return com_peek();
    // A key of the caller's decoded or under way counts as one waiting.
    return caller_key_waiting() ? ESCAPE : 0;
}

int16_t get_key() {
    watch_clock();
    watch_time_left();
    // The caller's key first; a sequence still arriving lets the sysop's
    // keys through meanwhile.
    if (!caller_info.local_mode && caller_key_waiting()) {
        int16_t key = caller_key_take();
        if (key != KEY_NONE) return letter_rule(key);
    }
    pc::Key waiting;
    if (!pc::kbd_status(waiting)) return KEY_NONE;
    int16_t code = read_local_key();
    if (code >= 1 && code <= 254) return letter_rule(code);
    // A hotkey may wait for things of its own; what the watches said is
    // for the prompt's wait, not the hotkey's.
    pc::idle_deadline_forget();
    return key_run_binding(code);
}

void wait_for_input() {
    pc::idle_deadline_arm();
    pc::machine().idle();
}
