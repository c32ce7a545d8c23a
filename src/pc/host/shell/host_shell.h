// The sysop's shell on the host: the user's login shell in a pty of the
// text area's size, drawn on the Screen through the console and the guard,
// with the sysop's keys going to it untouched.
#pragma once

namespace pc::host {

// Runs the shell and waits until it ends. Its exit status (128 plus the
// signal for a shell that was killed), or -1 when it could not be started
// or there is no view to run it on.
int host_shell_run();

}  // namespace pc::host
