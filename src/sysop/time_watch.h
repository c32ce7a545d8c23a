// The time limit, the inactivity watch and the credit stopwatch.
#pragma once

#include <cstdint>

constexpr int32_t IDLE_LIMIT_SECONDS = 240;
constexpr int16_t WARN_MINUTES = 5;

enum warn_states : int16_t { WARN_NOT_ARMED = 0, WARN_ARMED = 1, WARN_GIVEN = 2 };

extern int16_t time_left;
extern int16_t warn_state;
extern int32_t credit_start;

void check_idle();
void check_time_left();
void credit_timer(int16_t start);
