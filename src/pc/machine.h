// The machine: everything the door needs from outside that a PC's DOS and
// BIOS gave it. One is installed at a time: the Linux host in main, the
// simulated machine in tests.
#pragma once

#include <cerrno>
#include <cstdint>
#include <string>
#include <string_view>

#include "pc/diagnostic.h"
#include "pc/line.h"

namespace pc {

// BIOS timer ticks a second (1193180 / 65536).
constexpr double TICKS_PER_SECOND = 18.2065;

// What the door tells the machine of its call for the list of running
// doors (tavmer --nodes): once the drop file is read, and again whenever
// the minutes the caller has change.
struct NodeCall {
    int node = 0;
    std::string caller;
    // Calendar time of the door's start, and the minutes from then until
    // the caller's time is up (minutes left plus credit).
    int32_t since = 0;
    int32_t allowance = 0;
};

class Machine {
  public:
    virtual ~Machine() = default;

    // Calendar time in whole seconds.
    virtual int32_t calendar_time() = 0;
    // Local time of day as "HH:MM:SS".
    virtual std::string time_of_day() = 0;
    // The BIOS tick count since the machine started.
    virtual uint32_t tick_count() = 0;
    // Milliseconds since the machine started, for waits shorter than a
    // tick (the rest of a caller's key sequence, the terminal's answer to
    // the character-set probe). A machine without a finer clock counts
    // whole ticks.
    virtual int64_t monotonic_ms() {
        return int64_t(double(tick_count()) * 1000 / TICKS_PER_SECOND);
    }

    // Nothing to do: wait for a key or a caller's byte until the next tick,
    // or, when a prompt armed what its watches said (pc/idle_deadline.h),
    // until the soonest of it, IDLE_LONGEST_MS at most.
    virtual void idle() = 0;
    // Gather waiting input without waiting (keys into the keyboard queue).
    virtual void poll() = 0;
    // A poll where one is asked for at every byte: skipped while the
    // machine has said the next polls would find nothing new to do.
    void poll_if_due() {
        if (polls_to_skip_ == 0) {
            poll();
            return;
        }
        --polls_to_skip_;
    }
    // Gather the sysop's waiting keys now, whatever the pacing of poll():
    // for a loop that goes on as long as a key waits, even one still in
    // the terminal or the attached view's socket (a paste into chat). A
    // machine whose every poll() reads the keys (the simulated one) has
    // nothing more to do.
    virtual void poll_keys() {}
    // The next n polls asked for through poll_if_due are skipped: a
    // machine's poll() says so when they would find nothing new, and
    // every wait sets it back to 0, as time passed that no poll counted.
    void skip_polls(unsigned n) { polls_to_skip_ = n; }
    // The polls the machine has said it would skip now: a writer that
    // would poll at each of its bytes may write that many and one more
    // before it polls, as long as it counts the ones it passed over.
    unsigned polls_skippable() const { return polls_to_skip_; }
    void polls_passed(unsigned n) { polls_to_skip_ -= n < polls_to_skip_ ? n : polls_to_skip_; }

    // The line device of a serial port (0 = COM1 ... 3 = COM4), or null
    // when no device answers there. The machine keeps ownership.
    virtual Line* open_line(int port_index) = 0;

    // The drop file hands over the caller's line as an inherited
    // descriptor, speaking telnet or not. 0 when the machine takes it (or
    // keeps the line its command line named, whatever the handle, -1
    // included); else why not, as an errno.
    // A machine without such lines refuses every handle.
    virtual int use_caller_handle(int fd, bool telnet) {
        (void)fd;
        (void)telnet;
        return EBADF;
    }
    // A drop file says the caller is local but names this descriptor: true
    // when it is in fact a socket or a terminal the door was given (a host
    // that passes the caller's line and calls it local), unless the command
    // line named the line. A sysop's own test has no such descriptor.
    virtual bool handle_is_a_callers_line(int fd) {
        (void)fd;
        return false;
    }

    // The caller's line in a few words for the call log ("fd:3 telnet");
    // empty when the port's name says it all.
    virtual std::string line_name() { return {}; }
    // Who is at the other end of the caller's line, for the call log
    // ("192.0.2.7:4000", "[2001:db8::1]:4000", "unix"); empty for a line
    // without a peer to name (a serial port, a pty, a pipe).
    virtual std::string line_peer() { return {}; }

    // Runs the sysop's interactive shell on the console and waits for it.
    virtual int run_shell() = 0;

    // Ctrl-C and Ctrl-Break at the sysop's keyboard do nothing while set.
    virtual void set_break_ignored(bool ignored) = 0;

    // The door will not serve its port (outside the port table, an IRQ it
    // cannot use): the host is told which and why, as for a line that
    // will not open.
    virtual void line_refused(int port_index, const std::string& reason) {
        (void)port_index;
        (void)reason;
    }

    // The process's own standard output, before the console takes it over.
    virtual void write_stdout(std::string_view bytes) = 0;
    // The process's standard error, where the host logs what its doors say.
    virtual void write_stderr(std::string_view bytes);
    // A diagnostic for the sysop (pc::diagnostic): standard error, unless
    // the machine knows that is not the sysop's.
    virtual void write_diagnostic(severity level, std::string_view text) {
        (void)level;
        write_stderr(text);
    }

    // Called (once) when the host hangs up on the door or asks it to end
    // while no line would notice, e.g. with the caller at the console.
    virtual void set_hangup_hook(void (*hook)()) { (void)hook; }

    // The door has read its drop files; this is the node's drop directory.
    // A machine without a sysop's view of its own may serve one there.
    virtual void node_started(std::string_view drop_dir) { (void)drop_dir; }
    // The call as the list of running doors shows it.
    virtual void node_call(const NodeCall& call) { (void)call; }

    // Ends the process with this code (the low 8 bits are the errorlevel).
    [[noreturn]] virtual void exit(int code) = 0;

  private:
    unsigned polls_to_skip_ = 0;
};

Machine& machine();
void install_machine(Machine* machine);
// The machine installed now, or null: for code that installs one of its
// own for a while and puts the other back.
Machine* installed_machine();

// Waits until n ticks have passed, sleeping in the machine's idle.
void wait_ticks(unsigned n);
// A timed pause is under way: a line that drops meanwhile is noticed at the
// door's next transfer, so an ending already saying goodbye runs its course.
bool pausing();

// The door has just taken a byte or a key and more input waits behind it
// (the receive ring, the keyboard queue): the next idle() must not sleep on
// it. A loop that takes nothing still sleeps, so no wait spins.
void input_note_more_waiting();
// For the machines: takes the note, true when one was left.
bool input_take_more_waiting();
// No pause under way and no note left, as at program start: for a door
// run again in the same process (the whole-door fuzzer), whose last run
// may have ended inside a pause.
void machine_reset();

}  // namespace pc
