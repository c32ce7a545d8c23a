// The deadlines a waiting door keeps, gathered for the machine's idle().
#include "pc/idle_deadline.h"

#include <algorithm>

namespace pc {

namespace {

// Unless this is set, a second that was said does not hold off the next tick.
bool armed = false;
bool tick_asked = false;
bool second_told = false;
bool pause_told = false;
uint32_t pause_end = 0;
int32_t soonest_second = 0;
int64_t soonest_ms = -1;

}  // namespace

void idle_wake_next_tick() {
    tick_asked = true;
}

void idle_wake_at_tick(uint32_t tick) {
    pause_told = true;
    // The last tick said replaces an earlier one; no soonest is kept here.
    pause_end = tick;
}

void idle_wake_at_second(int32_t second) {
    // The flag decides, as the resting 0 would win the min: 0 against 500 gives 0.
    soonest_second = second_told ? std::min(soonest_second, second) : second;
    second_told = true;
}

void idle_wake_at_ms(int64_t ms) {
    soonest_ms = soonest_ms < 0 ? ms : std::min(soonest_ms, ms);
}

IdleDeadline idle_deadline_take() {
    IdleDeadline deadline;
    // One request for a tick overrides the pause, and next_tick below then comes out true.
    deadline.pause = pause_told && !tick_asked;
    deadline.pause_end = pause_end;
    deadline.next_tick = !deadline.pause && (!armed || tick_asked || !second_told);
    deadline.second = soonest_second;
    deadline.ms = soonest_ms;
    // Must follow the copies above, since it resets what they read.
    idle_deadline_forget();
    return deadline;
}

void idle_deadline_arm() {
    armed = true;
}

void idle_deadline_forget() {
    armed = false;
    tick_asked = false;
    second_told = false;
    pause_told = false;
    pause_end = 0;
    soonest_second = 0;
    soonest_ms = -1;
}

}  // namespace pc
