// The caller's bytes as keys. Today's terminals send a key without an
// ASCII code as an escape sequence: CSI (ESC [, parameters, a final byte;
// the Linux console's F1 to F5 as ESC [ [ and one letter) or SS3 (ESC O
// and one byte). Such a sequence is one key, KEY_CALLER_SEQUENCE, never
// its letters. An ESC that nothing of a sequence follows within
// CALLER_SEQUENCE_WAIT_MS is the Escape key itself; DEL (7Fh), what
// today's Backspace sends, is Backspace. The sysop's keys do not come
// through here.
#pragma once

#include <cstdint>

// A whole escape sequence from the caller: a cursor or function key.
constexpr int16_t KEY_CALLER_SEQUENCE = -3;

// How long the rest of a sequence may take after its last byte before
// what came is taken as it stands: a lone ESC as Escape, the start of a
// sequence as a whole one. A client writes a key's sequence in one write,
// which arrives together; 50 ms more covers a sequence that a client's
// Nagle or a telnet relay split across two segments on any link whose
// round trip is shorter, and a lone Escape is still felt as immediate.
constexpr int64_t CALLER_SEQUENCE_WAIT_MS = 50;

// The decoding itself, pure: bytes in with the time they were taken, keys
// out. At most two keys are ready at once (an ESC that something else
// followed, then that byte).
class CallerKeyDecoder {
  public:
    void feed(uint8_t byte, int64_t now_ms);
    // Ends a sequence left waiting once its wait is over.
    void expire(int64_t now_ms);
    // The next key ready, KEY_NONE when none is.
    int16_t next();
    bool key_ready() const { return ready_count_ > 0; }
    // A sequence (or an ESC) is under way and not yet a key.
    bool waiting() const { return state_ != state::none; }
    // When a waiting sequence's wait ends.
    int64_t wait_ends_ms() const { return last_ms_ + CALLER_SEQUENCE_WAIT_MS; }

  private:
    enum class state : uint8_t { none, escape, csi, csi_linux, ss3 };
    void ready(int16_t key);
    void end_sequence() {
        ready(KEY_CALLER_SEQUENCE);
        state_ = state::none;
    }

    state state_ = state::none;
    uint8_t length_ = 0;  // bytes of the sequence after ESC
    int64_t last_ms_ = 0;
    int16_t ready_[2] = {};
    uint8_t ready_count_ = 0;
};

// The caller's next key from the line, KEY_NONE when there is none yet
// (a sequence under way asks the machine's idle to wake when its wait ends).
int16_t caller_key_take();
// Something from the caller is there: a key, part of one, or bytes in the ring.
bool caller_key_waiting();
// Forgets a sequence under way and the keys decoded but not taken.
void caller_keys_reset();
