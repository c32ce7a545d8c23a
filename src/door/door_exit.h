// The one way out of the door once it has started.
#pragma once

#include <cstdint>

// Says goodbye (unless the carrier is gone), gives back what start-up took
// and ends the process with the code. Once it has begun, the key poll no
// longer acts on hotkeys or the time, so the farewell cannot start another
// ending; only the carrier dropping under it still ends as a lost carrier.
[[noreturn]] void door_exit(int16_t code);
// Takes over the break keys and the host's hang-up for the call; the exit
// gives them back.
void door_hook_breaks();
// The ending taken when the caller's carrier has dropped: exit code -99.
[[noreturn]] void lost_carrier();
// As at program start (the break keys not taken over), for a door run
// again in the same process (the whole-door fuzzer).
void door_exit_reset();
