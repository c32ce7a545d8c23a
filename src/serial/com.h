// The door's serial driver: one port for the whole run, a receive ring
// filled asynchronously by the line's receive side, polled sending with
// clear-to-send, and the carrier test before every send and every taking
// of a byte. The machine's line device does the actual I/O.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint16_t RX_RING_SIZE = 1200;
// A line that stays unable to send this long is treated as a lost carrier.
constexpr int32_t COM_SEND_TIMEOUT_SECONDS = 60;

// One row of the port table.
struct ComPort {
    uint16_t base = 0;
    int16_t irq = 0;
};

// Looks the port up for port_index (COM3 and COM4 take irq and base);
// false when the index or the IRQ is not served.
bool com_port_lookup(int16_t port_index, int16_t irq, uint16_t base, ComPort& port);
// The UART divisor for a speed of the speed table, 0 for any other speed.
uint16_t com_divisor(uint16_t speed);

int16_t com_open(uint16_t ring_size, int16_t irq, uint16_t base);
int16_t com_set_line(int16_t even_parity, int16_t data_bits);
void com_close();
void com_putc(uint8_t c);
void com_puts(const char* text);
// A screen's bytes, as com_putc would send them one by one (the carrier
// tested at each), in one call to the line. Returns how many went: all of
// them, or fewer when the line must wait for clear-to-send (the next one
// has then gone the slow way, so at least one went).
size_t com_put_screen(const uint8_t* bytes, size_t count);
int16_t com_getc();
// What the line still holds for the caller, sent but not yet taken (as far
// as the line can tell; 0 on a port not open).
size_t com_tx_held();
// The watch of a wait for the caller to take what is held.
struct ComTxWatch {
    size_t held = 0;
    int32_t moved_at = -1;  // when he last took some, calendar seconds
};
// One wait for the caller to take more of what the line holds (his input
// ends it); false once the line holds nothing for him. A caller who takes
// nothing for COM_SEND_TIMEOUT_SECONDS is a lost carrier.
bool com_tx_wait(ComTxWatch& watch);
// An abort: what is queued and not yet on its way to the caller is dropped.
void com_tx_purge();
// What is queued now goes whatever a later abort drops.
void com_tx_keep();
int16_t com_rx_empty();
// 1 when the caller's terminal shows the caller's typing itself.
int16_t com_caller_echoes();
// The rows of the caller's screen where the line tells them, else 0.
int16_t com_caller_rows();
int16_t com_peek();
void carrier_check();
// What the driver does once the carrier is gone: start-up installs the
// door's ending for a lost carrier. It never returns.
void com_on_carrier_lost(void (*ending)());
[[noreturn]] void com_carrier_lost();
int16_t uart_absent();
// The receive handler: stores one received byte in the ring.
void com_isr(uint8_t byte);
