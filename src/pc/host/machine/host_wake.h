// The host's wake-up for idle(): the signal handlers ring it (a hang-up,
// a resize), so a waiting door answers them at once instead of at its
// next deadline.
#pragma once

namespace pc::host {

// Makes the wake-up; false when the system has none to give.
bool host_wake_init();
// The descriptor idle() polls; readable once rung.
int host_wake_fd();
// Rings it. Safe from any thread and inside a signal handler.
void host_wake_signal();
// Takes back every ring so far.
void host_wake_drain();

}  // namespace pc::host
