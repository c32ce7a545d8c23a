// The door's clock sped up for a test that would otherwise sit through real
// minutes (a caller's minute of silence, the time running out) or the
// farewell's seconds of pauses: libfaketime, preloaded into the door alone,
// makes every clock the door reads (the calendar, the monotonic clock its
// ticks and limits count) run FAST_CLOCK_RATE times as fast, and scales the
// waits it sleeps in. The binary is the one the tests test, unchanged.
// A test that uses it still checks what the door does by its own clock:
// a minute of the door's is a minute, however few seconds the test waits.
// Without libfaketime the rate is 1 and the test takes real time.
// libfaketime keeps two descriptors of its own open in the door (its
// shared memory, at the lowest free numbers), so a test of which
// descriptors the door was given keeps the real clock.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>

namespace e2e {

constexpr int FAST_CLOCK_RATE = 10;

// While one lives, the doors this test starts (e2e::Door, and every
// command that names door_binary()) run on the fast clock.
class FastClock {
  public:
    FastClock();
    ~FastClock();
    FastClock(const FastClock&) = delete;
    FastClock& operator=(const FastClock&) = delete;

    // How many times as fast as the test's the door's clock runs.
    int rate() const;
    // A span of the door's time as the test waits it, rounded up.
    std::chrono::milliseconds real(std::chrono::milliseconds door_time) const;
    // A span of the test's time as the door counts it.
    std::chrono::milliseconds door(std::chrono::nanoseconds real_time) const;
};

// The program to start the door by: the binary itself, or under a
// FastClock a script that runs the same binary on the fast clock (by exec,
// so the process is the door's from the start to the end).
const std::string& door_binary();

// The shared memory libfaketime made in a door that is gone: a door that
// died of a signal left it behind.
void fast_clock_forget(pid_t door);

}  // namespace e2e
