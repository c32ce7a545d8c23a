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

// Polls spacing_ns apart for duration_ns from now_ns; reading the clock
// where the pacer says. Returns what the stretch saw.
Stretch run(pc::PollPacer& pacer, uint64_t& now_ns, uint64_t& last_read_ns, uint64_t spacing_ns,
            uint64_t duration_ns) {
    Stretch seen;
    for (uint64_t end = now_ns + duration_ns; now_ns < end; now_ns += spacing_ns) {
        ++seen.polls;
        if (!pacer.poll()) continue;
        ++seen.reads;
        seen.longest_gap_ns = std::max(seen.longest_gap_ns, now_ns - last_read_ns);
        last_read_ns = now_ns;
        pacer.clock_read(now_ns);
    }
    return seen;
}

struct SteadyCase {
    uint64_t spacing_ns;
    uint64_t most_polls_per_read;  // at least this many polls share one read
};

TEST(PollPacer, SteadyPollsReadTheClockRarelyButOftenEnough) {
    const SteadyCase cases[] = {{10, 1000}, {100, 100}, {1000, 10}, {50000, 1}, {2000000, 1}};
    for (const SteadyCase& c : cases) {
        SCOPED_TRACE("polls " + std::to_string(c.spacing_ns) + " ns apart");
        pc::PollPacer pacer;
        uint64_t now = 1, last = 0;
        run(pacer, now, last, c.spacing_ns, 10 * c.spacing_ns * pc::POLL_STRIDE_MAX);  // settles
        Stretch steady =
            run(pacer, now, last, c.spacing_ns, 20 * c.spacing_ns * pc::POLL_STRIDE_MAX);
        EXPECT_GE(steady.polls / steady.reads, c.most_polls_per_read / 2);
        EXPECT_LE(steady.longest_gap_ns,
                  std::max<uint64_t>(2 * pc::POLL_CLOCK_SPACING_NS, c.spacing_ns));
    }
}

TEST(PollPacer, AfterAFastStretchSlowerPollsStillReadTheClockInTime) {
    pc::PollPacer pacer;
    uint64_t now = 1, last = 0;
    run(pacer, now, last, 10, 10000000);
    ASSERT_EQ(pacer.stride(), pc::POLL_STRIDE_MAX);
    // Polls a microsecond apart with no wait between: the stride is found
    // too long at the next read and shrinks from there.
    Stretch slower = run(pacer, now, last, 1000, 10000000);
    EXPECT_LE(slower.longest_gap_ns, KEY_WAIT_LIMIT_NS + 1000);
    Stretch settled = run(pacer, now, last, 1000, 10000000);
    EXPECT_LE(settled.longest_gap_ns, 2 * pc::POLL_CLOCK_SPACING_NS);
}

TEST(PollPacer, AWaitMakesTheNextPollReadTheClock) {
    pc::PollPacer pacer;
    uint64_t now = 1, last = 0;
    run(pacer, now, last, 10, 10000000);
    ASSERT_GT(pacer.stride(), 1u);
    pacer.restart();
    EXPECT_TRUE(pacer.poll());
    EXPECT_EQ(pacer.stride(), 1u);
}

}  // namespace
