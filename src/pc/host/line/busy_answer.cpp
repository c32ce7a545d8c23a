// The busy answer runs on a thread of its own that sleeps in poll() on the
// listener and a stop descriptor: a second caller is answered at once,
// whatever the door's thread is doing (sending a long screen, waiting on a
// full line, running the sysop's shell), and the call itself pays nothing
// for it, not even a descriptor more in its waits. Every descriptor it
// handles is non-blocking, so neither a flood of connections nor a caller
// who reads nothing can hold it: each connection costs one accept, one
// write that may fail, and one close.
#include "pc/host/line/busy_answer.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <system_error>
#include <thread>

#include "pc/host/machine/host_signals.h"

namespace pc::host {

namespace {

// Out of descriptors or memory, accept fails while the caller stays
// queued: the thread waits this long before it tries again, not spinning.
constexpr int BUSY_RETRY_MS = 100;
// What a busy caller sent (a telnet client's options) is read away before
// the close, or the kernel would answer the close with a reset that may
// cost the caller the text; more than this and the caller gets the reset.
constexpr int BUSY_DRAIN_READS = 4;
constexpr size_t BUSY_DRAIN_SIZE = 1024;

int busy_listener = -1;
int busy_listener_flags = -1;
int busy_stop_fd = -1;
// On the heap and never left for a static destructor, which would end the
// process if the thread were still running at an exit that skipped the stop.
std::thread* busy_thread = nullptr;

bool busy_out_of_resources(int error) {
    return error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM;
}

// Best effort, never waiting: the text fits any socket's empty buffer, and
// a caller whose buffer is full anyway gets only the hang-up.
void busy_tell(int caller) {
    ssize_t sent =
        send(caller, BUSY_ANSWER_TEXT, sizeof BUSY_ANSWER_TEXT - 1, MSG_DONTWAIT | MSG_NOSIGNAL);
    (void)sent;
    shutdown(caller, SHUT_WR);
    char unread[BUSY_DRAIN_SIZE];
    for (int i = 0; i < BUSY_DRAIN_READS; ++i)
        if (recv(caller, unread, sizeof unread, MSG_DONTWAIT) <= 0) break;
    close(caller);
}

// True while the thread should go on.
bool busy_wait(int timeout_ms) {
    for (;;) {
        pollfd fds[2] = {{busy_stop_fd, POLLIN, 0}, {busy_listener, POLLIN, 0}};
        int ready = poll(fds, timeout_ms < 0 ? 2 : 1, timeout_ms);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0 || fds[0].revents != 0) return false;
        if ((fds[1].revents & (POLLERR | POLLNVAL)) != 0) return false;
        return true;
    }
}

void busy_loop() {
    host_signals_block_in_thread();
    while (busy_wait(-1)) {
        int caller = accept4(busy_listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (caller >= 0) {
            busy_tell(caller);
        } else if (busy_out_of_resources(errno)) {
            if (!busy_wait(BUSY_RETRY_MS)) return;
        } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR &&
                   errno != ECONNABORTED && errno != EPROTO) {
            return;  // no longer a listener: nothing more to answer
        }
    }
}

void busy_close_stop() {
    if (busy_stop_fd >= 0) close(busy_stop_fd);
    busy_stop_fd = -1;
}

// An inherited listener is shared with the host: non-blocking only while
// it is watched here (a caller taken by someone else between the poll and
// the accept must not hold the thread), as it was found afterwards.
void busy_restore_listener() {
    if (busy_listener >= 0 && busy_listener_flags >= 0)
        fcntl(busy_listener, F_SETFL, busy_listener_flags);
    busy_listener = -1;
    busy_listener_flags = -1;
}

}  // namespace

bool busy_answer_start(int listener) {
    if (busy_thread != nullptr) return false;
    busy_stop_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (busy_stop_fd < 0) return false;
    busy_listener = listener;
    busy_listener_flags = fcntl(listener, F_GETFL);
    if (busy_listener_flags >= 0) fcntl(listener, F_SETFL, busy_listener_flags | O_NONBLOCK);
    try {
        busy_thread = new std::thread(busy_loop);
    } catch (const std::system_error&) {
        busy_restore_listener();
        busy_close_stop();
        return false;
    }
    return true;
}

void busy_answer_stop() {
    if (busy_thread == nullptr) return;
    uint64_t one = 1;
    ssize_t written = write(busy_stop_fd, &one, sizeof one);
    (void)written;
    busy_thread->join();
    delete busy_thread;
    busy_thread = nullptr;
    busy_close_stop();
    busy_restore_listener();
}

}  // namespace pc::host
