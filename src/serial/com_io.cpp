// Sending and receiving: the carrier is tested before every send and every
// taking of a byte; sending waits for clear-to-send, but never for ever.
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "pc/machine.h"
#include "serial/com.h"
#include "serial/com_state.h"
#include "serial/rx_ring.h"

namespace {

void (*carrier_lost_ending)() = nullptr;

}  // namespace

void com_on_carrier_lost(void (*ending)()) {
    carrier_lost_ending = ending;
}

void com_carrier_lost() {
    if (carrier_lost_ending) carrier_lost_ending();
    std::abort();  // an ending does not come back
}

void carrier_check() {
    if (!com_state.line->carrier()) com_carrier_lost();
}

// Waits until the line takes a byte. A line blocked for a minute is as good
// as a dropped call: the door must not hang here.
static void wait_clear_to_send() {
    pc::Line& line = *com_state.line;
    if (line.clear_to_send()) return;
    int32_t started = pc::machine().calendar_time();
    for (;;) {
        // A line that only had to send what it held has room at once.
        line.flush();
        if (line.clear_to_send()) return;
        if (pc::machine().calendar_time() - started >= COM_SEND_TIMEOUT_SECONDS) com_carrier_lost();
        pc::machine().idle();
        if (line.clear_to_send()) return;
    }
}

static void send_byte(uint8_t c) {
    wait_clear_to_send();
    com_state.line->put(c);
}

void com_putc(uint8_t c) {
    if (!com_state.port_open) return;
    switch (com_state.line->send(c)) {
        case pc::line_send::sent:
            return;
        case pc::line_send::no_carrier:
            com_carrier_lost();
        case pc::line_send::not_clear:
            send_byte(c);
            return;
    }
}

size_t com_put_screen(const uint8_t* bytes, size_t count) {
    if (!com_state.port_open || count == 0) return count;
    pc::line_send result = pc::line_send::sent;
    size_t sent = com_state.line->send_screen(bytes, count, result);
    switch (result) {
        case pc::line_send::sent:
            return sent;
        case pc::line_send::no_carrier:
            com_carrier_lost();
        case pc::line_send::not_clear:
            send_byte(bytes[sent]);
            return sent + 1;
    }
    return sent;
}

// The carrier is tested once for the whole text.
void com_puts(const char* text) {
    if (!com_state.port_open) return;
    carrier_check();
    for (const char* p = text; *p; ++p)
        send_byte(uint8_t(*p));
}

int16_t com_getc() {
    if (!com_state.port_open) return -1;
    carrier_check();
    int byte = rx_ring_take();
    // A NUL or any byte that is no key must not cost the bytes behind it a tick each.
    if (!rx_ring_empty()) pc::input_note_more_waiting();
    return int16_t(byte);
}

size_t com_tx_held() {
    if (!com_state.port_open) return 0;
    return com_state.line->held();
}

bool com_tx_wait(ComTxWatch& watch) {
    if (!com_state.port_open) return false;
    pc::Line& line = *com_state.line;
    carrier_check();
    size_t held = line.held();
    if (held == 0) return false;
    int32_t now = pc::machine().calendar_time();
    if (watch.moved_at < 0 || held < watch.held) watch.moved_at = now;
    watch.held = held;
    if (now - watch.moved_at >= COM_SEND_TIMEOUT_SECONDS) com_carrier_lost();
    line.wait_taken();
    carrier_check();
    return line.held() > 0;
}

void com_tx_purge() {
    if (com_state.port_open) com_state.line->purge();
}

void com_tx_keep() {
    if (com_state.port_open) com_state.line->keep_queued();
}

int16_t com_caller_echoes() {
    return com_state.port_open && com_state.line->caller_echoes() ? 1 : 0;
}

int16_t com_caller_rows() {
    return com_state.port_open
               ? int16_t(std::min<uint16_t>(com_state.line->caller_rows(), INT16_MAX))
               : 0;
}

int16_t com_rx_empty() {
    return rx_ring_empty() ? 1 : 0;
}

int16_t com_peek() {
    int byte = rx_ring_peek();
    return int16_t(byte < 0 ? 0 : byte);
}
