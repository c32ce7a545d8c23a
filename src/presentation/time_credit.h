// Giving the minutes spent in the door back to the caller as time credit
// in the host BBS's drop record.
#pragma once

#include <cstdint>

constexpr int HOST_RECORD_SIZE = 141;
constexpr int HOST_CREDIT_OFFSET = 103;

extern uint8_t host_record[HOST_RECORD_SIZE];

int16_t host_credit();
// 0 when done, else the reason (an errno value).
int read_host_record();
int write_host_record();
void return_time_credit();
