// How often a machine that is polled at every byte of a screen looks at its
// clock. Reading the clock at every poll would cost more than the byte; at
// a fixed stride a slow stretch of polls would read it too seldom. So the
// stride follows the polls: it doubles while clock reads come closer
// together than POLL_CLOCK_SPACING_NS and halves while they come further
// apart, between 1 and POLL_STRIDE_MAX. A wait passes time that no poll
// counts, so after one the next poll reads the clock.
#pragma once

#include <cstdint>

namespace pc {

constexpr uint64_t POLL_CLOCK_SPACING_NS = 20000;
constexpr unsigned POLL_STRIDE_MAX = 1024;

class PollPacer {
  public:
    // The clock read at now_ns: the stride follows how far apart reads come.
    void clock_read(uint64_t now_ns);
    // Time has passed outside the polls: the next poll reads the clock.
    void restart() { stride_ = 1; }
    // Polls to the next clock read, counting that one.
    unsigned stride() const { return stride_; }

  private:
    unsigned stride_ = 1;
    uint64_t last_read_ns_ = 0;
};

}  // namespace pc
