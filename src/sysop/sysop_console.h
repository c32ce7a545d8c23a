// The sysop's console taking its part in the call: its hotkeys bound in
// the key poll, and its watches (status clock, time limit, a silent
// caller) installed where the door takes input.
#pragma once

void sysop_console_install();
// Back to no bindings, no watches and every sysop module's state as at
// program start.
void sysop_console_reset();
