// The character-set probe at the start of a call (see charset_probe.h).
#include "term/charset_probe.h"

#include "caller/caller_info.h"
#include "pc/charset_line.h"
#include "pc/idle_deadline.h"
#include "pc/machine.h"
#include "serial/com.h"

namespace {

std::string note;

// A UTF-8 terminal moves one column for the character, from column 1.
constexpr int UTF8_COLUMN = 2;

// Ten bits a byte on an asynchronous line.
constexpr int64_t BITS_PER_BYTE = 10;

int64_t probe_wait_ms() {
    int64_t speed = caller_info.baud_rate;
    int64_t line_ms = speed > 0 ? CHARSET_PROBE_LINE_BYTES * BITS_PER_BYTE * 1000 / speed : 0;
    return CHARSET_PROBE_WAIT_MS + line_ms;
}

void settle(pc::charset chosen, const std::string& why) {
    pc::charset_probe_settle(chosen);
    note = std::string(chosen == pc::charset::utf8 ? "utf8" : "cp437") +
           ", found by --charset=auto: " + why;
}

}  // namespace

void charset_probe() {
    if (!pc::charset_automatic()) return;
    if (caller_info.local_mode) {
        settle(pc::charset::cp437, "a local caller is not asked");
        return;
    }
    if (!caller_info.ansi_enabled) {
        settle(pc::charset::cp437, "a caller without ANSI is not asked");
        return;
    }
    pc::charset_probe_begin();
    com_puts(CHARSET_PROBE);
    int64_t started = pc::machine().monotonic_ms();
    int64_t limit = probe_wait_ms();
    int column = 0;
    int64_t waited = 0;
    for (;;) {
        column = pc::charset_probe_column();
        waited = pc::machine().monotonic_ms() - started;
        if (column != 0 || waited >= limit) break;
        pc::idle_wake_at_ms(started + limit);
        pc::machine().idle();
    }
    if (column == 0)
        settle(pc::charset::cp437,
               "no answer to the cursor position request in " + std::to_string(waited) + " ms");
    else
        settle(column == UTF8_COLUMN ? pc::charset::utf8 : pc::charset::cp437,
               "the terminal answered column " + std::to_string(column) + " after " +
                   std::to_string(waited) + " ms");
    com_puts(CHARSET_PROBE_CLEAR);
}

const std::string& charset_probe_note() {
    return note;
}

std::string charset_shown() {
    std::string shown = pc::charset_chosen() == pc::charset::utf8 ? "UTF-8" : "CP437";
    if (pc::charset_automatic()) shown += " auto";
    return shown;
}

void charset_probe_reset() {
    note.clear();
}
