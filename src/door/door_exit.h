// The one way out of the door once it has started.
#pragma once

#include <cstdint>

// Says goodbye (unless the carrier is gone), gives back what start-up took
// and ends the process with the code.
[[noreturn]] void door_exit(int16_t code);
// The ending taken when the caller's carrier has dropped: exit code -99.
[[noreturn]] void lost_carrier();
// Set by start-up once the break keys are taken over.
extern bool break_hooked;
