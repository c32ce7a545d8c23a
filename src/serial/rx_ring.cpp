// The receive ring, lock-free between the receive side and the door.
#include "serial/rx_ring.h"

#include <new>

RxRing rx_ring;

static uint16_t ring_next(uint16_t index) {
    return uint16_t(index + 1 == rx_ring.size ? 0 : index + 1);
}

bool rx_ring_alloc(uint16_t size) {
    if (size < 2) return false;
    rx_ring.data = new (std::nothrow) std::atomic<uint8_t>[size];
    if (!rx_ring.data) return false;
    rx_ring.size = size;
    rx_ring.head.store(0);
    rx_ring.tail.store(0);
    return true;
}

void rx_ring_release() {
    delete[] rx_ring.data;
    rx_ring.data = nullptr;
    rx_ring.size = 0;
    rx_ring.head.store(0);
    rx_ring.tail.store(0);
}

void rx_ring_store(uint8_t byte) {
    if (!rx_ring.data) return;
    uint16_t head = rx_ring.head.load(std::memory_order_relaxed);
    rx_ring.data[head].store(byte, std::memory_order_relaxed);
    uint16_t next = ring_next(head);
    // A full ring drops its oldest byte. If the door takes that byte at
    // the same moment, the exchange fails and nothing more is dropped.
    uint16_t tail = rx_ring.tail.load(std::memory_order_acquire);
    if (next == tail) rx_ring.tail.compare_exchange_strong(tail, ring_next(tail));
    rx_ring.head.store(next, std::memory_order_release);
}

bool rx_ring_empty() {
    return rx_ring.head.load(std::memory_order_acquire) ==
           rx_ring.tail.load(std::memory_order_acquire);
}

int rx_ring_peek() {
    if (rx_ring_empty()) return -1;
    return rx_ring.data[rx_ring.tail.load(std::memory_order_acquire)].load(
        std::memory_order_relaxed);
}

int rx_ring_take() {
    uint16_t tail = rx_ring.tail.load(std::memory_order_acquire);
    if (tail == rx_ring.head.load(std::memory_order_acquire)) return -1;
    uint8_t byte = rx_ring.data[tail].load(std::memory_order_relaxed);
    // The receive side may have moved tail on meanwhile (ring full); then
    // our byte was dropped as the oldest and we take the next one instead.
    while (!rx_ring.tail.compare_exchange_weak(tail, ring_next(tail))) {
        if (tail == rx_ring.head.load(std::memory_order_acquire)) return -1;
        byte = rx_ring.data[tail].load(std::memory_order_relaxed);
    }
    return byte;
}

uint16_t rx_ring_count() {
    uint16_t head = rx_ring.head.load(std::memory_order_acquire);
    uint16_t tail = rx_ring.tail.load(std::memory_order_acquire);
    return uint16_t(head >= tail ? head - tail : rx_ring.size - tail + head);
}
