// The signals the host sends the door.
#include "pc/host/host_signals.h"

#include <pthread.h>
#include <signal.h>

#include <atomic>

#include "pc/host/host_view.h"
#include "pc/host/host_wake.h"

namespace pc::host {

namespace {

std::atomic<bool> host_hangup_received{false};
static_assert(std::atomic<bool>::is_always_lock_free, "read inside a signal handler");

constexpr int HANGUP_SIGNALS[] = {SIGHUP, SIGTERM, SIGINT};
constexpr int CRASH_SIGNALS[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

void host_on_hangup(int) {
    host_hangup_received.store(true);
    host_wake_signal();
}

// Puts the terminal back, then dies of the same signal as it would have.
void host_on_crash(int number) {
    view_stop_from_signal();
    struct sigaction fallback = {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(number, &fallback, nullptr);
    raise(number);
}

void host_handle(int number, void (*handler)(int)) {
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a wait in accept() or poll() must come back and look.
    action.sa_flags = 0;
    sigaction(number, &action, nullptr);
}

}  // namespace

void host_signals_install() {
    host_handle(SIGPIPE, SIG_IGN);
    for (int number : HANGUP_SIGNALS)
        host_handle(number, host_on_hangup);
    for (int number : CRASH_SIGNALS)
        host_handle(number, host_on_crash);
}

bool host_hangup_pending() {
    return host_hangup_received.load();
}

void host_signals_block_in_thread() {
    sigset_t blocked;
    sigfillset(&blocked);
    for (int number : CRASH_SIGNALS)
        sigdelset(&blocked, number);
    sigdelset(&blocked, SIGTRAP);
    sigdelset(&blocked, SIGSYS);
    pthread_sigmask(SIG_BLOCK, &blocked, nullptr);
}

}  // namespace pc::host
