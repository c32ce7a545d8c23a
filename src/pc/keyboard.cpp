// The keyboard queue: a fixed ring of keys, filled by the machine's input
// side and emptied by the door, that drops a key when it is full as the
// BIOS buffer does.
#include "pc/keyboard.h"

#include "pc/machine.h"

namespace pc {

namespace {

struct KeyRing {
    Key keys[KEYBOARD_QUEUE_SIZE];
    int head = 0;  // next key to take
    int count = 0;
};

KeyRing ring;

}  // namespace

void kbd_push(Key key) {
    if (ring.count == KEYBOARD_QUEUE_SIZE) return;
    ring.keys[(ring.head + ring.count) % KEYBOARD_QUEUE_SIZE] = key;
    ++ring.count;
}

bool kbd_status(Key& key) {
    machine().poll_if_due();
    if (ring.count == 0) return false;
    key = ring.keys[ring.head];
    return true;
}

bool kbd_status_now(Key& key) {
    machine().poll_if_due();
    if (ring.count == 0) machine().poll_keys();
    if (ring.count == 0) return false;
    key = ring.keys[ring.head];
    return true;
}

Key kbd_read() {
    Key key;
    while (!kbd_take(key))
        machine().idle();
    return key;
}

void kbd_clear() {
    ring = KeyRing{};
}

bool kbd_queue_empty() {
    return ring.count == 0;
}

bool kbd_take(Key& key) {
    if (ring.count == 0) return false;
    key = ring.keys[ring.head];
    ring.head = (ring.head + 1) % KEYBOARD_QUEUE_SIZE;
    --ring.count;
    if (ring.count > 0) input_note_more_waiting();
    return true;
}

bool kbd_queue_full() {
    return ring.count == KEYBOARD_QUEUE_SIZE;
}

}  // namespace pc
