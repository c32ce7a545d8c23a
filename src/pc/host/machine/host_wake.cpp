// The host's wake-up for idle(), an eventfd: one counter, rung by many,
// taken back by one read.
#include "pc/host/machine/host_wake.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace pc::host {

namespace {
// Written once at start-up, before any thread or signal handler reads it.
int host_wake_descriptor = -1;
}  // namespace

bool host_wake_init() {
    if (host_wake_descriptor >= 0) return true;
    host_wake_descriptor = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    return host_wake_descriptor >= 0;
}

int host_wake_fd() {
    return host_wake_descriptor;
}

void host_wake_signal() {
    if (host_wake_descriptor < 0) return;
    int saved_errno = errno;  // a signal handler must leave errno alone
    uint64_t one = 1;
    // A full counter is rung already; nothing is lost when this fails.
    ssize_t written = write(host_wake_descriptor, &one, sizeof one);
    (void)written;
    errno = saved_errno;
}

void host_wake_drain() {
    if (host_wake_descriptor < 0) return;
    uint64_t count = 0;
    ssize_t got = read(host_wake_descriptor, &count, sizeof count);
    (void)got;
}

}  // namespace pc::host
