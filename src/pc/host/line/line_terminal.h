// A caller on a terminal as stdio (a getty line, a sysop trying the door
// by hand): raw for the call, so that keys come one by one, unechoed and
// unmapped, and put back as found on every way out, signals included.
#pragma once

namespace pc::host {

// Makes the descriptor raw when it is a terminal, keeping what it was;
// false when it is none (nothing is changed then).
bool line_terminal_raw(int fd);
// Puts every terminal made raw back, the last made first.
void line_terminal_restore();
// The same from a signal handler: only async-signal-safe calls.
void line_terminal_restore_from_signal();

}  // namespace pc::host
