// The pacer of a busy machine's clock reads: rare while polls come fast,
// never so rare that a local key waits, and at once after a wait.
#include "pc/poll_pacer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

namespace {

constexpr uint64_t KEY_WAIT_LIMIT_NS = 1000000;  // a local key counts within a millisecond

struct Stretch {
    uint64_t polls = 0;
    uint64_t reads = 0;
    uint64_t longest_gap_ns = 0;
};

// A machine polled at every byte, skipping the polls the pacer's stride
// says, on a clock of its own.
struct Polled {
    pc::PollPacer pacer;
    uint64_t now_ns = 1;
    uint64_t last_read_ns = 0;
    unsigned to_skip = 0;

    // Polls spacing_ns apart for duration_ns; returns what the stretch saw.
    Stretch run(uint64_t spacing_ns, uint64_t duration_ns) {
        Stretch seen;
        for (uint64_t end = now_ns + duration_ns; now_ns < end; now_ns += spacing_ns) {
            ++seen.polls;
            if (to_skip > 0) {
                --to_skip;
                continue;
            }
            ++seen.reads;
            seen.longest_gap_ns = std::max(seen.longest_gap_ns, now_ns - last_read_ns);
            last_read_ns = now_ns;
            pacer.clock_read(now_ns);
            to_skip = pacer.stride() - 1;
        }
        return seen;
    }
    // A wait of a millisecond: the machine's polls are all due again.
    void wait() {
        now_ns += 1000000;
        pacer.restart();
        to_skip = 0;
    }
};

struct SteadyCase {
    uint64_t spacing_ns;
    uint64_t most_polls_per_read;  // at least this many polls share one read
};

TEST(PollPacer, SteadyPollsReadTheClockRarelyButOftenEnough) {
    const SteadyCase cases[] = {{10, 1000}, {100, 100}, {1000, 10}, {50000, 1}, {2000000, 1}};
    for (const SteadyCase& c : cases) {
        SCOPED_TRACE("polls " + std::to_string(c.spacing_ns) + " ns apart");
        Polled machine;
        uint64_t stretch = c.spacing_ns * pc::POLL_STRIDE_MAX;
        machine.run(c.spacing_ns, 10 * stretch);  // settles
        Stretch steady = machine.run(c.spacing_ns, 20 * stretch);
        EXPECT_GE(steady.polls / steady.reads, c.most_polls_per_read / 2);
        EXPECT_LE(steady.longest_gap_ns,
                  std::max<uint64_t>(2 * pc::POLL_CLOCK_SPACING_NS, c.spacing_ns));
    }
}

TEST(PollPacer, AfterAFastStretchSlowerPollsStillReadTheClockInTime) {
    Polled machine;
    machine.run(10, 10000000);
    ASSERT_EQ(machine.pacer.stride(), pc::POLL_STRIDE_MAX);
    // Polls a microsecond apart with no wait between: the stride is found
    // too long at the next read and shrinks from there.
    Stretch slower = machine.run(1000, 10000000);
    EXPECT_LE(slower.longest_gap_ns, KEY_WAIT_LIMIT_NS + 1000);
    Stretch settled = machine.run(1000, 10000000);
    EXPECT_LE(settled.longest_gap_ns, 2 * pc::POLL_CLOCK_SPACING_NS);
}

TEST(PollPacer, AfterAWaitEveryPollReadsTheClockUntilPollsComeFastAgain) {
    Polled machine;
    machine.run(10, 10000000);
    machine.wait();
    Stretch slow = machine.run(1000000, 10000000);
    EXPECT_EQ(slow.reads, slow.polls);
}

}  // namespace
