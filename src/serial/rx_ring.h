// The receive ring: bytes the caller sent that the door has not taken yet.
// The receive side is the only writer of head; the door's thread the only
// writer of tail, except when the ring is full and the receive side moves
// tail on to drop the oldest byte. Holds at most size - 1 bytes.
#pragma once

#include <atomic>
#include <cstdint>

struct RxRing {
    // Each cell is atomic too: when the ring overflows, the receive side may
    // rewrite the cell the door is reading; the door then finds tail moved
    // and reads again, but the two accesses must not be a data race.
    std::atomic<uint8_t>* data = nullptr;
    uint16_t size = 0;
    std::atomic<uint16_t> head{0};
    std::atomic<uint16_t> tail{0};
};

extern RxRing rx_ring;

// Takes size bytes from the heap; false when there are none.
bool rx_ring_alloc(uint16_t size);
void rx_ring_release();
// Receive side: stores a byte, dropping the oldest when full.
void rx_ring_store(uint8_t byte);
bool rx_ring_empty();
// The next byte without taking it; -1 when empty.
int rx_ring_peek();
// Takes the next byte; -1 when empty.
int rx_ring_take();
// Bytes waiting.
uint16_t rx_ring_count();
