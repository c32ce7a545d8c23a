// A node on a listening socket serves one caller: whoever connects while
// the call goes on is told the node is busy and hung up, on our own
// listener (listen:) and on one the host passed (fd:N, systemd's
// Accept=no), a flood of them too, and the first call ends as usual.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "e2e/e2e_caller.h"
#include "e2e/fast_clock.h"

namespace {

using namespace std::chrono_literals;

constexpr auto DOOR_WAIT = 15s;
constexpr char BUSY_TEXT[] = "This node is busy, please call again later.\r\n";
// Enough connections to run through a small listen queue many times over.
constexpr int FLOOD_CALLERS = 64;

int connect_to(uint16_t port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
    close(fd);
    return -1;
}

uint16_t port_of(int fd) {
    sockaddr_in address = {};
    socklen_t size = sizeof address;
    getpeername(fd, reinterpret_cast<sockaddr*>(&address), &size);
    return ntohs(address.sin_port);
}

// Everything the door sends until it hangs up; "(no end of file)" appended
// when it does not within the time.
std::string read_to_end(int fd) {
    std::string got;
    auto deadline = std::chrono::steady_clock::now() + DOOR_WAIT;
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd in = {fd, POLLIN, 0};
        if (left.count() <= 0 || poll(&in, 1, int(left.count())) <= 0)
            return got + "(no end of file)";
        char buffer[512];
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) return got;
        got.append(buffer, size_t(n));
    }
}

struct BusyCase {
    const char* name;
    bool inherited;  // the host's listening socket as fd:3, else listen:127.0.0.1:0
};

void busy_node_call(const BusyCase& c) {
    e2e::Node node;
    uint16_t port = 0;
    int host_listener = c.inherited ? e2e::listen_loopback(port) : -1;
    std::vector<e2e::ChildFd> fds;
    if (c.inherited) {
        ASSERT_GE(host_listener, 0);
        fds.push_back({3, host_listener});
    }
    e2e::Door door(node, {std::string("--line=") + c.name, "--telnet"}, fds);
    int first = c.inherited ? connect_to(port) : e2e::connect_to_announced(door);
    ASSERT_GE(first, 0) << door.stderr_text();
    port = port_of(first);
    std::string got;
    ASSERT_TRUE(e2e::read_until(first, got, e2e::ANY_KEY_PROMPT, DOOR_WAIT)) << door.stderr_text();

    int second = connect_to(port);
    ASSERT_GE(second, 0);
    EXPECT_EQ(read_to_end(second), BUSY_TEXT);
    close(second);

    // Callers who connect and read nothing cost the door nothing it
    // keeps: each is answered and hung up in turn.
    std::vector<int> flood;
    for (int i = 0; i < FLOOD_CALLERS; ++i)
        flood.push_back(connect_to(port));
    for (int fd : flood) {
        ASSERT_GE(fd, 0);
        EXPECT_EQ(read_to_end(fd), BUSY_TEXT);
        close(fd);
    }

    e2e::write_all(first, " ");
    ASSERT_TRUE(e2e::read_until(first, got, e2e::SCREEN_ONE_END, DOOR_WAIT));
    ASSERT_TRUE(
        e2e::read_until(first, got, "To Continue", DOOR_WAIT, got.find(e2e::SCREEN_ONE_END)));
    e2e::write_all(first, std::string("x\r\0", 3));
    ASSERT_TRUE(e2e::read_until(first, got, "Returning to Line Test BBS.", DOOR_WAIT));
    EXPECT_EQ(door.wait_exit(DOOR_WAIT), 0) << door.stderr_text();
    close(first);

    if (c.inherited) {
        // The host's socket is left as found: open, listening, blocking.
        int listening = 0;
        socklen_t size = sizeof listening;
        EXPECT_EQ(getsockopt(host_listener, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size), 0);
        EXPECT_EQ(listening, 1);
        EXPECT_EQ(fcntl(host_listener, F_GETFL) & O_NONBLOCK, 0);
        close(host_listener);
    } else {
        // Ours goes with the door.
        int late = connect_to(port);
        EXPECT_LT(late, 0);
        if (late >= 0) close(late);
    }
}

}  // namespace

TEST(BusyNode, OnItsOwnListenerLaterCallersAreToldWhileTheFirstCallGoesOn) {
    e2e::FastClock fast_clock;  // the farewell's pauses pass ten times as fast
    busy_node_call({"listen:127.0.0.1:0", false});
}

TEST(BusyNode, OnTheHostsListenerLaterCallersAreToldWhileTheFirstCallGoesOn) {
    e2e::FastClock fast_clock;  // the farewell's pauses pass ten times as fast
    busy_node_call({"fd:3", true});
}
