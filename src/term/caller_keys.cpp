// The caller's key sequences taken as one key (see caller_keys.h).
#include "term/caller_keys.h"

#include "pc/idle_deadline.h"
#include "pc/machine.h"
#include "serial/com.h"
#include "term/keys.h"

namespace {

constexpr uint8_t CSI_SECOND = '[';
constexpr uint8_t SS3_SECOND = 'O';
// No terminal's key is longer; a run of parameters past this is cut.
constexpr uint8_t SEQUENCE_LONGEST = 16;

bool parameter_or_intermediate(uint8_t byte) {
    return byte >= 0x20 && byte <= 0x3F;
}

bool final_byte(uint8_t byte) {
    return byte >= 0x40 && byte <= 0x7E;
}

CallerKeyDecoder decoder;

}  // namespace

void CallerKeyDecoder::ready(int16_t key) {
    if (ready_count_ < 2) ready_[ready_count_++] = key;
}

int16_t CallerKeyDecoder::next() {
    if (ready_count_ == 0) return KEY_NONE;
    int16_t key = ready_[0];
    ready_[0] = ready_[1];
    --ready_count_;
    return key;
}

void CallerKeyDecoder::feed(uint8_t byte, int64_t now_ms) {
    switch (state_) {
        case state::none:
            if (byte == ESCAPE) {
                state_ = state::escape;
                length_ = 0;
                last_ms_ = now_ms;
            } else {
                ready(byte == DELETE ? BACKSPACE : byte);
            }
            return;
        case state::escape:
            last_ms_ = now_ms;
            if (byte == CSI_SECOND) {
                state_ = state::csi;
            } else if (byte == SS3_SECOND) {
                state_ = state::ss3;
            } else {
                // Escape on its own, then whatever followed it (another
                // ESC begins a sequence of its own).
                ready(ESCAPE);
                state_ = state::none;
                feed(byte, now_ms);
            }
            return;
        case state::csi:
        case state::ss3:
            last_ms_ = now_ms;
            ++length_;
            if (state_ == state::csi && length_ == 1 && byte == CSI_SECOND) {
                state_ = state::csi_linux;
            } else if (!parameter_or_intermediate(byte) && !final_byte(byte)) {
                // Cut short: what came of it is dropped, the byte counts.
                end_sequence();
                feed(byte, now_ms);
            } else if (final_byte(byte) || length_ >= SEQUENCE_LONGEST) {
                end_sequence();
            }
            return;
        case state::csi_linux:
            end_sequence();
            if (byte < 0x20 || byte > 0x7E) feed(byte, now_ms);
            return;
    }
}

void CallerKeyDecoder::expire(int64_t now_ms) {
    if (state_ == state::none || now_ms < wait_ends_ms()) return;
    if (state_ == state::escape) {
        ready(ESCAPE);
        state_ = state::none;
    } else {
        end_sequence();
    }
}

int16_t caller_key_take() {
    if (decoder.key_ready()) return decoder.next();
    while (!com_rx_empty()) {
        int16_t byte = com_getc();
        if (byte < 0) break;
        if (byte == 0) continue;  // NUL is no key
        decoder.feed(uint8_t(byte), pc::machine().monotonic_ms());
        if (decoder.key_ready()) return decoder.next();
    }
    if (!decoder.waiting()) return KEY_NONE;
    decoder.expire(pc::machine().monotonic_ms());
    if (decoder.key_ready()) return decoder.next();
    pc::idle_wake_at_ms(decoder.wait_ends_ms());
    return KEY_NONE;
}

bool caller_key_waiting() {
    return decoder.key_ready() || decoder.waiting() || !com_rx_empty();
}

void caller_keys_reset() {
    decoder = CallerKeyDecoder{};
}
