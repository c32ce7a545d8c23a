// Opening and closing the caller's port: the port table, the speed table
// and the line settings.
#include <string>

#include "caller/caller_info.h"
#include "pc/charset_line.h"
#include "pc/machine.h"
#include "serial/com.h"
#include "serial/com_state.h"
#include "serial/rx_ring.h"

ComState com_state;

namespace {

struct SpeedEntry {
    uint16_t speed;
    uint16_t divisor;
};

constexpr SpeedEntry SPEED_TABLE[] = {
    {300, 384}, {1200, 96}, {2400, 48}, {4800, 24}, {9600, 12}, {19200, 6}, {38400, 3},
};

// COM3 and COM4 share the one IRQ of the configuration, on the first
// interrupt controller only.
bool irq_served(int16_t irq) {
    return irq >= 2 && irq <= 7;
}

// Why the port table refuses the port, for the host's log.
std::string refusal_reason(int16_t port_index, int16_t irq) {
    std::string port = "COM" + std::to_string(port_index + 1);
    if (port_index < 0 || port_index > 3)
        return port + " is not a port the door serves (COM1 to COM4)";
    return port + " needs an IRQ from 2 to 7 in the configuration, not " + std::to_string(irq);
}

}  // namespace

bool com_port_lookup(int16_t port_index, int16_t irq, uint16_t base, ComPort& port) {
    switch (port_index) {
        case 0:
            port = {0x3F8, 4};
            return true;
        case 1:
            port = {0x2F8, 3};
            return true;
        case 2:
        case 3:
            if (!irq_served(irq)) return false;
            port = {base, irq};
            return true;
        default:
            return false;
    }
}

uint16_t com_divisor(uint16_t speed) {
    for (const SpeedEntry& entry : SPEED_TABLE)
        if (entry.speed == speed) return entry.divisor;
    return 0;
}

int16_t uart_absent() {
    return com_state.line == nullptr ? 1 : 0;
}

int16_t com_open(uint16_t ring_size, int16_t irq, uint16_t base) {
    if (!rx_ring_alloc(ring_size)) return 1;
    // The line device stands in for the UART, so the table row only says
    // whether the port is served.
    ComPort port;
    if (!com_port_lookup(caller_info.port_index, irq, base, port)) {
        pc::machine().line_refused(caller_info.port_index,
                                   refusal_reason(caller_info.port_index, irq));
        rx_ring_release();
        return 1;
    }
    // The caller's character set sits between the driver and the device.
    com_state.line = pc::charset_line_wrap(pc::machine().open_line(caller_info.port_index));
    if (uart_absent()) {
        rx_ring_release();
        return 1;
    }
    com_state.line->start(com_isr);
    com_state.port_open = true;
    return 0;
}

int16_t com_set_line(int16_t even_parity, int16_t data_bits) {
    if (caller_info.port_index < 0 || caller_info.port_index > 3) return 2;
    if (even_parity < 0 || even_parity > 1 || data_bits < 5 || data_bits > 8) return 2;
    if (uart_absent()) return 1;
    // A speed outside the table leaves the line as the BBS set it.
    if (com_divisor(caller_info.locked_speed) == 0) return 2;
    return com_state.line->set_speed(caller_info.locked_speed) ? 0 : 1;
}

void com_close() {
    if (!com_state.port_open) return;
    // The line stops receiving before the ring goes; DTR and RTS stay up
    // so the modem keeps the call for the BBS.
    com_state.line->close();
    rx_ring_release();
}

void com_isr(uint8_t byte) {
    rx_ring_store(byte);
}
