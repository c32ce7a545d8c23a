// The caller's terminal, raw for the call and put back afterwards.
#include "pc/host/line/line_terminal.h"

#include <termios.h>
#include <unistd.h>

#include <atomic>

namespace pc::host {

namespace {

// stdin and stdout, which may be the same terminal.
constexpr int SAVED_TERMINALS = 2;

struct SavedTerminal {
    int fd = -1;
    termios found = {};
};

SavedTerminal saved[SAVED_TERMINALS];
// How many entries are complete; a signal handler reads no further.
std::atomic<int> saved_count{0};
static_assert(std::atomic<int>::is_always_lock_free, "read inside a signal handler");

}  // namespace

bool line_terminal_raw(int fd) {
    int count = saved_count.load();
    if (count == SAVED_TERMINALS || !isatty(fd)) return false;
    termios found = {};
    if (tcgetattr(fd, &found) != 0) return false;
    saved[count] = {fd, found};
    saved_count.store(count + 1);
    termios raw = found;
    cfmakeraw(&raw);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    return tcsetattr(fd, TCSANOW, &raw) == 0;
}

// The last made raw is put back first, so that one terminal seen twice
// ends as it was found the first time.
void line_terminal_restore_from_signal() {
    for (int i = saved_count.load() - 1; i >= 0; --i)
        tcsetattr(saved[i].fd, TCSANOW, &saved[i].found);
}

void line_terminal_restore() {
    line_terminal_restore_from_signal();
    saved_count.store(0);
}

}  // namespace pc::host
