// The signals the host sends the door. A hang-up (the BBS's way of saying
// the caller has gone), a termination or an interrupt from outside end the
// call as a lost carrier; a crash gives the sysop's terminal back first.
#pragma once

#include <atomic>

namespace pc::host {

// Installs the handlers and ignores SIGPIPE, so that a closed peer is an
// EPIPE on the line and not the end of the process.
void host_signals_install();
// While set, Ctrl-C typed at the sysop's terminal is no interrupt.
void host_signals_ignore_break(bool ignored);
// A hang-up, termination or interrupt has come. Inline: a screen's run
// tests it at every byte.
extern std::atomic<bool> host_hangup_received;
inline bool host_hangup_pending() {
    return host_hangup_received.load();
}
// For a helper thread: the asynchronous signals go to the door's own
// thread, whose waits they must cut short.
void host_signals_block_in_thread();

}  // namespace pc::host
