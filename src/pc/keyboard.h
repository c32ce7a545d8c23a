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

// Scan codes the door cares about.
enum scan_code : uint8_t {
    SCAN_F1 = 0x3B,
    SCAN_F5 = 0x3F,
    SCAN_F8 = 0x42,
    SCAN_F10 = 0x44,
    SCAN_HOME = 0x47,
    SCAN_UP = 0x48,
    SCAN_PGUP = 0x49,
    SCAN_END = 0x4F,
    SCAN_DOWN = 0x50,
    SCAN_PGDN = 0x51,
    SCAN_CTRL_F10 = 0x67,
};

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
