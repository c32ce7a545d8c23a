// The time limit, the inactivity watch and the credit stopwatch.
#pragma once

#include <cstdint>

constexpr int32_t IDLE_LIMIT_SECONDS = 240;
constexpr int16_t WARN_MINUTES = 5;

void check_idle();
void check_time_left();
void credit_timer(int16_t start);
// Tells the machine the call (node, caller, start, minutes); the time
// check tells it again whenever the minutes change.
void time_watch_tell_node();
// Back to no warning given and no stopwatch running.
void time_watch_reset();
