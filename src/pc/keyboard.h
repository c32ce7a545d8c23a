// The keyboard queue: (ASCII, scan code) pairs as the BIOS keeps them.
// The machine's input side pushes keys; the door looks and reads.
#pragma once

#include <cstdint>

namespace pc {

constexpr int KEYBOARD_QUEUE_SIZE = 64;

struct Key {
    uint8_t ascii = 0;
    uint8_t scan = 0;
};

// The PC's scan codes: the one list of them, for the door's hotkeys and the
// host's translation of a terminal's keys alike.
enum scan_code : uint8_t {
    SCAN_CTRL_2 = 0x03,  // Ctrl-@, the key that types NUL
    SCAN_SHIFT_TAB = 0x0F,
    SCAN_F1 = 0x3B,
    SCAN_F2 = 0x3C,
    SCAN_F3 = 0x3D,
    SCAN_F4 = 0x3E,
    SCAN_F5 = 0x3F,
    SCAN_F6 = 0x40,
    SCAN_F7 = 0x41,
    SCAN_F8 = 0x42,
    SCAN_F9 = 0x43,
    SCAN_F10 = 0x44,
    SCAN_HOME = 0x47,
    SCAN_UP = 0x48,
    SCAN_PGUP = 0x49,
    SCAN_LEFT = 0x4B,
    SCAN_CENTRE = 0x4C,
    SCAN_RIGHT = 0x4D,
    SCAN_END = 0x4F,
    SCAN_DOWN = 0x50,
    SCAN_PGDN = 0x51,
    SCAN_INSERT = 0x52,
    SCAN_DELETE = 0x53,
    // F1 to F10 with Shift, Ctrl and Alt run on from these.
    SCAN_SHIFT_F1 = 0x54,
    SCAN_CTRL_F1 = 0x5E,
    SCAN_CTRL_F10 = 0x67,
    SCAN_ALT_F1 = 0x68,
    // F11 and F12, and each with Shift, Ctrl and Alt.
    SCAN_F11 = 0x85,
    SCAN_SHIFT_F11 = 0x87,
    SCAN_CTRL_F11 = 0x89,
    SCAN_ALT_F11 = 0x8B,
};
static_assert(SCAN_F10 == SCAN_F1 + 9 && SCAN_CTRL_F10 == SCAN_CTRL_F1 + 9);

// Puts a key into the queue; a full queue drops it (the BIOS beeps).
void kbd_push(Key key);
// Looks at the next key without taking it: the machine is asked to gather
// input first (a poll it has said would find nothing new is skipped), so a
// key typed at the terminal shows at once.
bool kbd_status(Key& key);
// As kbd_status, and an empty queue then asks the machine for the sysop's
// keys at once (Machine::poll_keys), unpaced: a key still in the terminal,
// past the queue's 64, counts as waiting.
bool kbd_status_now(Key& key);
// Takes the next key, waiting (in the machine's idle) until there is one.
Key kbd_read();
// Empties the queue (start-up and tests).
void kbd_clear();
// The raw queue tests, without asking the machine (for the machines).
bool kbd_queue_empty();
// Takes the next key without asking the machine; false when none waits
// (for the machines: the shell takes the keys typed ahead for it).
bool kbd_take(Key& key);
// No room for another key: the machine leaves further keys where they are
// (in the terminal's own buffer) rather than drop them.
bool kbd_queue_full();

}  // namespace pc
