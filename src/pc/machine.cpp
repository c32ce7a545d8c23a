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

// Only the low 16 bits are compared, as the door always has, so the count
// wrapping past a 16-bit boundary is just another change.
void wait_ticks(unsigned n) {
    Machine& m = machine();
    bool outer = !pause_under_way;
    pause_under_way = true;
    uint16_t last = uint16_t(m.tick_count());
    unsigned seen = 0;
    while (seen < n) {
        idle_wake_next_tick();
        m.idle();
        uint16_t now = uint16_t(m.tick_count());
        if (now != last) {
            last = now;
            ++seen;
        }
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
