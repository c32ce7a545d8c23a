// What a waiting door falls due for besides input. The watches that run
// before a prompt's wait say when they next have something to do, the
// prompt arms what they said, and the machine's idle() sleeps until the
// soonest of it, or until input comes, instead of waking at every tick.
// Chat quiet on both sides says its clock the same way. A timed pause says
// the tick it ends at, and its wait sleeps until then in one piece. Every
// other wait (the wait for clear-to-send, a key read) wakes at the next
// tick; no idle() sleeps longer than IDLE_LONGEST_MS, and
// each one takes what was said, so nothing said for one wait is left over
// for another.
#pragma once

#include <cstdint>

namespace pc {

// Input, signals, resizes and hang-ups end a sleep at once, and nothing a
// prompt keeps falls due more often than its clock's minute, so the bound
// only says how late a sleep notices a wall clock set forward; each wake
// sooner would cost every idle node on a host for nothing.
constexpr int64_t IDLE_LONGEST_MS = 60000;

// Something counts ticks one by one: the next tick is due.
void idle_wake_next_tick();
// A timed pause ends once tick_count() reads `tick`: nothing is due before
// it but input.
void idle_wake_at_tick(uint32_t tick);
// Something falls due once calendar_time() reads `second`.
void idle_wake_at_second(int32_t second);
// Something falls due once monotonic_ms() reads `ms`, sooner than a tick
// may be (any wait, a prompt's or not, wakes for it).
void idle_wake_at_ms(int64_t ms);

struct IdleDeadline {
    bool next_tick = true;   // nothing said, or a tick asked for
    bool pause = false;      // else a pause said the tick it ends at
    uint32_t pause_end = 0;  // that tick
    int32_t second = 0;      // else the soonest second said
    int64_t ms = -1;         // the soonest millisecond said, -1 for none
};

// The wait about to begin is a prompt's: what its watches said holds.
void idle_deadline_arm();

// What the waits said since the last idle, which the machine's idle()
// takes; what follows starts afresh.
IdleDeadline idle_deadline_take();
// Forgets what was said (a hotkey ran between the watches and the wait).
void idle_deadline_forget();

}  // namespace pc
