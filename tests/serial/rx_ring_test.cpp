// The receive ring: what it keeps, what it drops when full, and that the
// receive side and the door can work on it at once without a lock.
#include "serial/rx_ring.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "serial/com.h"

namespace {

// Each test gets a fresh ring and leaves none behind, so that a scenario
// forked later in this process sees the ring as a fresh door does.
class RxRingTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(rx_ring_alloc(RX_RING_SIZE)); }
    void TearDown() override { rx_ring_release(); }
};

uint8_t pattern(int i) {
    return uint8_t(i % 251);
}

bool indexes_inside() {
    return rx_ring.head.load() < rx_ring.size && rx_ring.tail.load() < rx_ring.size;
}

TEST(RxRing, WithoutBlockReadsEmptyAndIgnoresBytes) {
    rx_ring_store('x');
    EXPECT_TRUE(rx_ring_empty());
    EXPECT_EQ(rx_ring_take(), -1);
    EXPECT_EQ(rx_ring_peek(), -1);
    EXPECT_EQ(rx_ring_count(), 0);
}

TEST_F(RxRingTest, KeepsAtMost1199AndDropsTheOldest) {
    const int kept = RX_RING_SIZE - 1;
    for (int i = 0; i < kept; ++i)
        rx_ring_store(pattern(i));
    EXPECT_EQ(rx_ring_count(), kept);
    EXPECT_EQ(rx_ring_peek(), pattern(0));

    rx_ring_store(pattern(kept));
    EXPECT_EQ(rx_ring_count(), kept);
    for (int i = 1; i <= kept; ++i)
        ASSERT_EQ(rx_ring_take(), pattern(i)) << "byte " << i;
    EXPECT_TRUE(rx_ring_empty());
    EXPECT_EQ(rx_ring_take(), -1);
}

TEST_F(RxRingTest, LongOverflowKeepsTheNewestInOrder) {
    // Three times round: the newest 1199 survive, whatever the wrap.
    const int sent = 3 * RX_RING_SIZE + 17;
    for (int i = 0; i < sent; ++i) {
        rx_ring_store(pattern(i));
        ASSERT_TRUE(indexes_inside());
    }
    EXPECT_EQ(rx_ring_count(), RX_RING_SIZE - 1);
    for (int i = sent - (RX_RING_SIZE - 1); i < sent; ++i)
        ASSERT_EQ(rx_ring_take(), pattern(i)) << "byte " << i;
    EXPECT_TRUE(rx_ring_empty());
}

TEST_F(RxRingTest, PeekDoesNotTakeAndZeroIsAByte) {
    rx_ring_store(0);
    rx_ring_store(255);
    EXPECT_EQ(rx_ring_peek(), 0);
    EXPECT_EQ(rx_ring_peek(), 0);
    EXPECT_FALSE(rx_ring_empty());
    EXPECT_EQ(rx_ring_take(), 0);
    EXPECT_EQ(rx_ring_peek(), 255);
    EXPECT_EQ(rx_ring_take(), 255);
    EXPECT_EQ(rx_ring_peek(), -1);
}

TEST_F(RxRingTest, StoreAndTakeAcrossTheEnd) {
    // The indexes go past the end of the block many times, at every phase.
    int next_in = 0;
    int next_out = 0;
    for (int round = 0; round < 3 * RX_RING_SIZE; ++round) {
        for (int k = 0; k < round % 5; ++k)
            rx_ring_store(pattern(next_in++));
        for (int k = 0; k < (round + 2) % 5 && !rx_ring_empty(); ++k)
            ASSERT_EQ(rx_ring_take(), pattern(next_out++));
        ASSERT_EQ(rx_ring_count(), next_in - next_out);
        ASSERT_TRUE(indexes_inside());
    }
}

// The receive side stores from its own thread while the door takes.
template <typename Producer, typename Consumer>
void run_concurrently(Producer producer, Consumer consumer) {
    std::thread receive_side(producer);
    consumer();
    receive_side.join();
}

TEST_F(RxRingTest, ConcurrentWithoutOverflowLosesAndRepeatsNothing) {
    constexpr int TOTAL = 300000;
    std::atomic<bool> out_of_ring{false};
    std::vector<uint8_t> got;
    got.reserve(TOTAL);
    run_concurrently(
        [] {
            for (int i = 0; i < TOTAL; ++i) {
                // Never let it fill, so every byte must come through.
                while (rx_ring_count() >= RX_RING_SIZE - 2)
                    std::this_thread::yield();
                rx_ring_store(pattern(i));
            }
        },
        [&] {
            while (int(got.size()) < TOTAL) {
                int byte = rx_ring_take();
                if (!indexes_inside()) out_of_ring = true;
                if (byte >= 0) got.push_back(uint8_t(byte));
            }
        });
    EXPECT_FALSE(out_of_ring);
    int first_wrong = -1;
    for (int i = 0; i < TOTAL && first_wrong < 0; ++i)
        if (got[size_t(i)] != pattern(i)) first_wrong = i;
    EXPECT_EQ(first_wrong, -1);
    EXPECT_TRUE(rx_ring_empty());
}

// One flood of a slow door by the receive side. Bytes carry a staircase,
// FLOOD_STEP copies of each value, so that whatever gets dropped, what the
// door takes must never go down, nor hold a value more than FLOOD_STEP
// times; the last value must come through whole. Returns what went wrong.
constexpr int FLOOD_STEP = 600;
static_assert(FLOOD_STEP < RX_RING_SIZE - 1, "the last value must fit in the ring whole");

std::string flood_once() {
    constexpr int TOTAL = 256 * FLOOD_STEP;
    std::atomic<bool> done{false};
    std::atomic<bool> out_of_ring{false};
    std::vector<int> seen(256, 0);
    std::string faults;
    auto fault = [&](const std::string& what) {
        if (faults.size() < 400) faults += what + "; ";
    };
    run_concurrently(
        [&] {
            for (int i = 0; i < TOTAL; ++i) {
                rx_ring_store(uint8_t(i / FLOOD_STEP));
                if (!indexes_inside()) out_of_ring = true;
            }
            done = true;
        },
        [&] {
            int last = 0;
            long takes = 0;
            auto take_one = [&] {
                int byte = rx_ring_take();
                if (!indexes_inside()) out_of_ring = true;
                if (rx_ring_count() > RX_RING_SIZE - 1) fault("count over capacity");
                if (byte < 0) return false;
                if (byte < last) fault(std::to_string(byte) + " after " + std::to_string(last));
                if (++seen[size_t(byte)] > FLOOD_STEP) fault("too many " + std::to_string(byte));
                last = byte;
                // Now and then the door is busy, and the ring overflows.
                if (++takes % 256 == 0)
                    for (int k = 0; k < 10; ++k)
                        std::this_thread::yield();
                return true;
            };
            while (!done)
                take_one();
            while (take_one()) {
            }
        });
    if (out_of_ring) fault("an index left the ring");
    if (seen[255] != FLOOD_STEP) fault("the newest bytes did not all survive");
    return faults;
}

TEST_F(RxRingTest, ConcurrentOverflowNeverReordersOrDuplicates) {
    // A race shows only now and then, so the flood is run several times.
    for (int round = 0; round < 8; ++round) {
        ASSERT_EQ(flood_once(), "") << "round " << round;
        ASSERT_TRUE(rx_ring_empty());
    }
}

}  // namespace
