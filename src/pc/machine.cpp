// The installed machine and the pause that counts its timer ticks.
#include "pc/machine.h"

#include "pc/idle_deadline.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace pc {

namespace {

Machine* installed = nullptr;
bool pause_under_way = false;
bool more_input_waiting = false;

}  // namespace

Machine& machine() {
    if (!installed) {
        // A door without a machine is a start-up bug; say so rather than crash later.
        std::fputs("tavmer: no machine installed\n", stderr);
        std::abort();
    }
    return *installed;
}

void install_machine(Machine* machine) {
    installed = machine;
}

Machine* installed_machine() {
    return installed;
}

void Machine::write_stderr(std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t sent = ::write(STDERR_FILENO, bytes.data(), bytes.size());
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) return;
        bytes.remove_prefix(size_t(sent));
    }
}

// The pause lasts n ticks of the machine's clock, however few wakes that
// takes: a machine may sleep through it in one wait, and one woken early
// (a caller's byte, a sysop's key) sleeps on to the same end. Counted in
// 32 bits, so the tick count passing a 16-bit boundary changes nothing.
void wait_ticks(unsigned n) {
    Machine& m = machine();
    bool outer = !pause_under_way;
    pause_under_way = true;
    uint32_t start = m.tick_count();
    uint32_t end = start + n;
    while (m.tick_count() - start < n) {
        idle_wake_at_tick(end);
        m.idle();
    }
    if (outer) pause_under_way = false;
}

bool pausing() {
    return pause_under_way;
}

void input_note_more_waiting() {
    more_input_waiting = true;
}

bool input_take_more_waiting() {
    bool was = more_input_waiting;
    more_input_waiting = false;
    return was;
}

void machine_reset() {
    pause_under_way = false;
    more_input_waiting = false;
}

}  // namespace pc
