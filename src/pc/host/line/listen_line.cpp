// A caller on a listening socket: one of our own (bound and announced as
// the machine starts, before any view takes the terminal), or one the host
// passed (systemd's Accept=no, inetd's wait). The one caller is taken and
// greeted with the door's telnet options when the line speaks telnet.
#include "pc/host/line/listen_line.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "pc/host/line/fd_line.h"
#include "pc/host/machine/host_diagnostics.h"
#include "pc/host/machine/host_signals.h"
#include "pc/host/machine/host_wake.h"

namespace pc::host {

namespace {

int listen_on(const addrinfo& address) {
    int fd = socket(address.ai_family, address.ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK,
                    address.ai_protocol);
    if (fd < 0) return -1;
    int one = 1;
    // A door run again at once must not wait for the last call's TIME_WAIT.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (bind(fd, address.ai_addr, address.ai_addrlen) != 0 || listen(fd, 1) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

int listen_socket(const std::string& host, uint16_t port) {
    addrinfo hints = {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    std::string service = std::to_string(port);
    if (getaddrinfo(host.c_str(), service.c_str(), &hints, &found) != 0) return -1;
    int fd = -1;
    for (addrinfo* address = found; address && fd < 0; address = address->ai_next) {
        fd = listen_on(*address);
    }
    freeaddrinfo(found);
    return fd;
}

// The address really bound, so that a port 0 shows which one was picked;
// the same words are kept for the view.
std::string listen_announce(int fd) {
    sockaddr_storage bound = {};
    socklen_t size = sizeof bound;
    char host[NI_MAXHOST] = "?";
    char port[NI_MAXSERV] = "?";
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &size) == 0) {
        getnameinfo(reinterpret_cast<sockaddr*>(&bound), size, host, sizeof host, port, sizeof port,
                    NI_NUMERICHOST | NI_NUMERICSERV);
    }
    std::string address = bound.ss_family == AF_INET6 ? "[" + std::string(host) + "]" : host;
    std::string announcement = "tavmer: listening on " + address + ":" + port;
    host_diagnostic(pc::severity::notice, announcement + "\n");
    return announcement;
}

// Waits for the caller; a hang-up or termination signal gives up. The
// signal may come before the wait has begun, so the wait is in poll() on
// the wake-up it rings as well, not in accept() alone.
int listen_accept(int listener) {
    for (;;) {
        if (host_hangup_pending()) return -1;
        pollfd ready = {listener, POLLIN, 0};
        if (poll(&ready, 1, 0) == 0) {
            errno = EAGAIN;  // an inherited listener may block: wait below
        } else if (int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC); fd >= 0) {
            return fd;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR && errno != ECONNABORTED)
            return -1;
        pollfd fds[2] = {{listener, POLLIN, 0}, {host_wake_fd(), POLLIN, 0}};
        if (poll(fds, 2, -1) > 0 && fds[1].revents != 0) host_wake_drain();
    }
}

}  // namespace

int line_listen(const std::string& host, uint16_t port, std::string& announcement) {
    int listener = listen_socket(host, port);
    if (listener >= 0) announcement = listen_announce(listener);
    return listener;
}

bool line_is_listener(int fd) {
    int listening = 0;
    socklen_t size = sizeof listening;
    return getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) == 0 && listening != 0;
}

std::unique_ptr<FdLine> line_accept(int listener, bool telnet) {
    int caller = listen_accept(listener);
    if (caller < 0) return nullptr;
    int one = 1;
    // Echoed keys must not wait for the next full segment.
    setsockopt(caller, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    auto line = std::make_unique<FdLine>(caller, caller, telnet, true);
    if (!line->ready()) return nullptr;
    line->flush();  // the greeting
    return line;
}

}  // namespace pc::host
