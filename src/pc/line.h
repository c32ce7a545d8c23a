// A line device: what lies under the door's serial driver. The machine
// opens one for a port; the driver keeps the rules (carrier test before
// every transfer, the wait for clear-to-send, the receive ring) and the
// device only moves bytes and reports the modem lines.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pc {

// Called for every received byte, from the device's receive side (the
// door's own waits on the host, the idle loop in the simulation): the
// stand-in for the UART's receive interrupt.
using line_receiver = void (*)(uint8_t byte);

// What a send found: the byte queued, or why it was not.
enum class line_send : uint8_t { sent, no_carrier, not_clear };

// The most bytes one byte of the door's becomes on a line that encodes it.
constexpr size_t LINE_ENCODED_MOST = 3;
// Writes what count bytes become on the line into out, which has room
// for LINE_ENCODED_MOST a byte and one more (an encoder may write a
// little past what it makes); returns how many bytes it made.
using line_encode = size_t (*)(const uint8_t* bytes, size_t count, uint8_t* out);

class Line {
  public:
    virtual ~Line() = default;
    // Starts delivering received bytes to the receiver.
    virtual void start(line_receiver receiver) = 0;
    // Programs 8 data bits, no parity, 1 stop bit at this speed; returns
    // false and leaves the line as it was when the speed cannot be set.
    virtual bool set_speed(unsigned bits_per_second) = 0;
    // Data carrier detect: the caller is still there.
    virtual bool carrier() = 0;
    // Clear to send: a byte may be queued now.
    virtual bool clear_to_send() = 0;
    // The caller's own terminal shows what the caller types (a telnet
    // client that refused the door's echo): an echo from the door would
    // show it twice.
    virtual bool caller_echoes() { return false; }
    // The rows of the caller's screen where the line tells them (a telnet
    // client's window size, a pty's); 0 where it does not.
    virtual uint16_t caller_rows() { return 0; }
    // Queues one byte for sending.
    virtual void put(uint8_t byte) = 0;
    // Queues bytes for sending, as put would one by one.
    virtual void put_run(const uint8_t* bytes, size_t count) {
        for (size_t i = 0; i < count; ++i)
            put(bytes[i]);
    }
    // The driver's three steps for one byte in one call: the carrier
    // tested, then clear-to-send, then the byte queued when both are up.
    // A device that keeps all three in its own memory does them cheaper
    // together than the driver could one by one.
    virtual line_send send(uint8_t byte) {
        if (!carrier()) return line_send::no_carrier;
        if (!clear_to_send()) return line_send::not_clear;
        put(byte);
        return line_send::sent;
    }
    // send for bytes that go together (a glyph's): the carrier and room
    // looked at once, then all of them queued.
    virtual line_send send_run(const uint8_t* bytes, size_t count) {
        if (!carrier()) return line_send::no_carrier;
        if (!clear_to_send()) return line_send::not_clear;
        put_run(bytes, count);
        return line_send::sent;
    }
    // A screen's bytes in one call, as send would take them one by one:
    // each byte's carrier tested, room made whenever the queue is full.
    // Returns the bytes taken and in `result` why it stopped short, if it
    // did. A device that keeps its rules in its own memory does a run far
    // cheaper than call by call.
    virtual size_t send_screen(const uint8_t* bytes, size_t units, line_send& result) {
        for (size_t i = 0; i < units; ++i) {
            result = send(bytes[i]);
            if (result != line_send::sent) return i;
        }
        result = line_send::sent;
        return units;
    }
    // A screen's bytes that become others on the line (a UTF-8 caller's
    // glyphs), each byte a unit of what `encode` makes of it; otherwise as
    // send_screen. A device that queues the bytes in its own memory has
    // them made as it queues them, with no length of each unit to keep.
    virtual size_t send_screen_encoded(const uint8_t* bytes, size_t units, line_encode encode,
                                       line_send& result) {
        for (size_t i = 0; i < units; ++i) {
            uint8_t unit[LINE_ENCODED_MOST + 1];
            size_t length = encode(bytes + i, 1, unit);
            result = length == 1 ? send(unit[0]) : send_run(unit, length);
            if (result != line_send::sent) return i;
        }
        result = line_send::sent;
        return units;
    }
    // Sends what is queued.
    virtual void flush() = 0;
    // Bytes sent that the caller has not taken yet, as far as the device
    // can tell (its own queue and the kernel's): 0 once he has them all,
    // or when the device cannot see.
    virtual size_t held() { return 0; }
    // Waits a short while for the caller to take more of what is held;
    // his input ends the wait. A caller who takes nothing for the stall
    // limit costs the carrier.
    virtual void wait_taken() {}
    // An abort: drops what is queued and not yet on its way to the caller.
    virtual void purge() {}
    // What is queued now goes whatever a later purge drops: the prompt and
    // its echo before a screen are not the screen's to drop.
    virtual void keep_queued() {}
    // Stops receiving and sends what is queued; the modem keeps the call
    // (DTR and RTS stay raised).
    virtual void close() = 0;
};

}  // namespace pc
