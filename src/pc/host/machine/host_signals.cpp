// The signals the host sends the door.
#include "pc/host/machine/host_signals.h"

#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>

#include <atomic>

#include "pc/host/line/line_terminal.h"
#include "pc/host/machine/host_wake.h"
#include "pc/host/view/attach_server.h"
#include "pc/host/view/host_view.h"
#include "pc/host/view/node_registry.h"
#include "pc/log_file.h"

namespace pc::host {

std::atomic<bool> host_hangup_received{false};

namespace {

std::atomic<bool> host_break_ignored{false};
static_assert(std::atomic<bool>::is_always_lock_free, "read inside a signal handler");

constexpr int HANGUP_SIGNALS[] = {SIGHUP, SIGTERM, SIGINT};
// Every other signal whose default is to end the process writes the end to
// the call log and gives the sysop's terminal back first: crashes, the CPU
// limit a host may set, signals nobody expected (the real-time ones too).
// SIGXFSZ is not among them: a file at the host's size limit is a write
// that fails with EFBIG, which the log and the credit record take as such.
constexpr int CRASH_SIGNALS[] = {SIGSEGV,   SIGBUS,  SIGFPE,  SIGILL,  SIGABRT,  SIGQUIT,
                                 SIGXCPU,   SIGSYS,  SIGTRAP, SIGALRM, SIGUSR1,  SIGUSR2,
                                 SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSTKFLT};
// A crash from a stack overflow still needs a stack to give the terminal
// back on. It is mapped, not among the zeroed data: its pages are only
// made if a crash uses them, and the small variables that every door
// writes stay together on few pages instead of either side of it.
constexpr size_t CRASH_STACK_SIZE = size_t(64) * 1024;

void host_crash_stack_install() {
    void* stack = mmap(nullptr, CRASH_STACK_SIZE, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
    if (stack == MAP_FAILED) return;  // a crash is handled on the stack there is
    stack_t alternate = {};
    alternate.ss_sp = stack;
    alternate.ss_size = CRASH_STACK_SIZE;
    sigaltstack(&alternate, nullptr);
}

// Ctrl-C typed at the sysop's own terminal (the kernel sends that SIGINT)
// does nothing while the door runs; an interrupt sent from outside, like a
// hang-up or a termination, ends the call.
void host_on_hangup(int number, siginfo_t* info, void*) {
    bool from_keyboard = number == SIGINT && info != nullptr && info->si_code == SI_KERNEL;
    if (from_keyboard && host_break_ignored.load()) return;
    host_hangup_received.store(true);
    host_wake_signal();
}

// Logs the end, puts the terminal back, then dies of the same signal as
// it would have.
void host_on_crash(int number) {
    log_file_write_crash(number);
    line_terminal_restore_from_signal();
    view_stop_from_signal();
    attach_remove_from_signal();
    node_registry_remove_from_signal();
    struct sigaction fallback = {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(number, &fallback, nullptr);
    raise(number);
}

// No SA_RESTART: a wait in accept() or poll() must come back and look.
void host_handle(int number, void (*handler)(int), int flags = 0) {
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = flags;
    sigaction(number, &action, nullptr);
}

void host_handle_info(int number, void (*handler)(int, siginfo_t*, void*)) {
    struct sigaction action = {};
    action.sa_sigaction = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_SIGINFO;
    sigaction(number, &action, nullptr);
}

}  // namespace

void host_signals_install() {
    host_handle(SIGPIPE, SIG_IGN);
    host_handle(SIGXFSZ, SIG_IGN);
    for (int number : HANGUP_SIGNALS)
        host_handle_info(number, host_on_hangup);
    host_crash_stack_install();
    for (int number : CRASH_SIGNALS)
        host_handle(number, host_on_crash, SA_ONSTACK);
    for (int number = SIGRTMIN; number <= SIGRTMAX; ++number)
        host_handle(number, host_on_crash, SA_ONSTACK);
}

void host_signals_ignore_break(bool ignored) {
    host_break_ignored.store(ignored);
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
