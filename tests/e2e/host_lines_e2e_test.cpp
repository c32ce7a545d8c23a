// What the door tells and how it takes its line on the hosts sysops run it
// under: a refused port said on standard error (also behind a view), a
// listening socket passed as fd:N, the listen: announcement shown on the
// view until the caller comes and kept off the call, stdio on a terminal made raw and put back, and
// a caller who hangs up in chat.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>

#include "e2e/e2e_caller.h"
#include "e2e/fast_clock.h"
#include "e2e/tmux_pane.h"

namespace {

using namespace std::chrono_literals;
using e2e::contains;
using e2e::quoted;
using e2e::wait_for;

constexpr auto DOOR_WAIT = 10s;
constexpr int LOST_CARRIER_STATUS = 157;
const std::string CONFIG_HEAD = "drop\r\nLine Test BBS\r\n0\r\n";
const std::string CONFIG_TAIL = "\r\n3E8\r\n0\r\nLIST\r\n0\r\n0\r\n";

// DOOR.SYS names the port on its first line; the configuration's fourth
// line is the IRQ of COM3 and COM4.
void refuse_port(const e2e::Node& node, const std::string& port, int irq) {
    std::string door_sys = e2e::read_file(node.dir() + "/drop/DOOR.SYS");
    node.write("drop/DOOR.SYS", port + door_sys.substr(door_sys.find("\r\n")));
    node.write("TAVMER.CNF", CONFIG_HEAD + std::to_string(irq) + CONFIG_TAIL);
}

struct RefusedCase {
    const char* port;
    int irq;
    const char* line_arg;  // "": the port itself
    const char* told;
};

TEST(RefusedPort, IsToldOnStandardErrorInOneLine) {
    e2e::FastClock fast_clock;  // the farewell's pauses pass ten times as fast
    const RefusedCase cases[] = {
        {"COM5:", 4, "", "COM5: COM5 is not a port the door serves (COM1 to COM4)"},
        {"COM5:", 4, "--line=fd:3", "fd:3: COM5 is not a port the door serves (COM1 to COM4)"},
        {"COM3:", 9, "", "/dev/ttyS2: COM3 needs an IRQ from 2 to 7 in the configuration, not 9"},
        {"COM4:", 0, "--line=fd:3",
         "fd:3: COM4 needs an IRQ from 2 to 7 in the configuration, not 0"},
    };
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(std::string(c.port) + " " + c.line_arg);
        e2e::Node node;
        refuse_port(node, c.port, c.irq);
        int ends[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
        std::vector<std::string> args;
        if (c.line_arg[0] != 0) args.push_back(c.line_arg);
        e2e::Door door(node, args, {{3, ends[1]}});
        close(ends[1]);
        EXPECT_EQ(door.wait_exit(DOOR_WAIT), 1);
        close(ends[0]);
        EXPECT_EQ(door.stderr_text(),
                  std::string("tavmer: cannot serve the caller's line ") + c.told + "\n");
    }
}

// The pane's command: the door in the node, its status kept, then a pause
// so that the pane stays for the test to read.
std::string door_in_pane(const e2e::Node& node, const std::string& args) {
    return "cd " + quoted(node.dir()) + " && " + quoted(TAVMER_BINARY) + " " + args +
           "; echo $? > status.txt; sleep 600";
}

TEST(RefusedPort, IsToldOnceTheViewHasGivenTheTerminalBack) {
    if (!e2e::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
    e2e::Node node;
    refuse_port(node, "COM5:", 4);
    e2e::TmuxPane pane(door_in_pane(node, ""), 80, 25);
    ASSERT_TRUE(pane.started());
    ASSERT_TRUE(wait_for([&] { return !e2e::read_file(node.dir() + "/status.txt").empty(); }));
    EXPECT_EQ(e2e::read_file(node.dir() + "/status.txt"), "1\n");
    EXPECT_TRUE(wait_for([&] { return contains(pane.text(), "COM5 is not a port"); }))
        << pane.text();
}

// A free loopback port for a door to listen on.
uint16_t free_port() {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    bind(fd, reinterpret_cast<sockaddr*>(&address), size);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    close(fd);
    return ntohs(address.sin_port);
}

int connect_to(uint16_t port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
        usleep(50000);
    }
    close(fd);
    return -1;
}

// Behind a view the announcement has been made before the view came up:
// the status bar is where it belongs and no stray text is on the screen.
// The caller then hangs up in chat, and the door ends at once.
TEST(ListenLine, TheAnnouncementKeepsOffTheViewAndChatEndsWhenTheCallerGoes) {
    if (!e2e::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
    e2e::Node node;
    uint16_t port = free_port();
    e2e::TmuxPane pane(door_in_pane(node, "--line=listen:127.0.0.1:" + std::to_string(port)), 80,
                       25);
    ASSERT_TRUE(pane.started());
    int caller = connect_to(port);
    ASSERT_GE(caller, 0);
    std::string got;
    ASSERT_TRUE(e2e::read_until(caller, got, e2e::ANY_KEY_PROMPT, DOOR_WAIT));
    ASSERT_TRUE(wait_for([&] { return contains(pane.text(), "Press [Any Key]"); })) << pane.text();
    EXPECT_FALSE(contains(pane.text(), "listening on")) << pane.text();
    EXPECT_TRUE(contains(pane.row(23), "Lin Line")) << pane.text();

    pane.send_keys("F10");
    ASSERT_TRUE(e2e::read_until(caller, got, "Hi, This Is Sam", DOOR_WAIT));
    auto gone = std::chrono::steady_clock::now();
    close(caller);
    ASSERT_TRUE(wait_for([&] { return !e2e::read_file(node.dir() + "/status.txt").empty(); }));
    EXPECT_LT(std::chrono::steady_clock::now() - gone, 1s);
    EXPECT_EQ(e2e::read_file(node.dir() + "/status.txt"),
              std::to_string(LOST_CARRIER_STATUS) + "\n");
}

// The port the system picked for listen:...:0 is shown on the view while
// the door waits for its caller (standard error is under the view then),
// and only there: the caller never gets it, and it goes when the call
// begins. Standard error still has it once the terminal is back.
TEST(ListenLine, ThePortPickedIsShownOnTheViewBeforeTheCall) {
    if (!e2e::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
    e2e::Node node;
    e2e::TmuxPane pane(door_in_pane(node, "--line=listen:127.0.0.1:0"), 80, 25);
    ASSERT_TRUE(pane.started());
    const std::string announce = "tavmer: listening on 127.0.0.1:";
    // On the view's top row, not the bar's: the line standard error got is
    // on the first row of the terminal the view has covered.
    ASSERT_TRUE(wait_for([&] { return contains(pane.row(0), announce); })) << pane.text();
    EXPECT_FALSE(contains(pane.row(24), announce)) << pane.text();
    std::string text = pane.row(0);
    int port = std::stoi(text.substr(text.find(announce) + announce.size()));
    ASSERT_GT(port, 0) << text;
    int caller = connect_to(uint16_t(port));
    ASSERT_GE(caller, 0);
    std::string got;
    ASSERT_TRUE(e2e::read_until(caller, got, e2e::ANY_KEY_PROMPT, DOOR_WAIT));
    EXPECT_FALSE(contains(got, "listening")) << got;
    ASSERT_TRUE(wait_for([&] { return contains(pane.text(), "Press [Any Key]"); })) << pane.text();
    EXPECT_FALSE(contains(pane.text(), "listening on")) << pane.text();

    close(caller);
    ASSERT_TRUE(wait_for([&] { return !e2e::read_file(node.dir() + "/status.txt").empty(); }));
    EXPECT_TRUE(wait_for([&] {
        return contains(pane.text(), announce + std::to_string(port) + "\n");
    })) << pane.text();
}

// A modem whose far side goes away while the sysop chats with the caller.
TEST(SerialDeviceLine, ACallerWhoHangsUpInChatEndsTheCallAtOnce) {
    if (!e2e::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
    int master = -1;
    int slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    // tmux must hold no copy of the master, or closing it would not hang up.
    fcntl(master, F_SETFD, FD_CLOEXEC);
    fcntl(slave, F_SETFD, FD_CLOEXEC);
    e2e::Node node;
    e2e::TmuxPane pane(door_in_pane(node, std::string("--line=") + ttyname(slave)), 80, 25);
    ASSERT_TRUE(pane.started());
    std::string got;
    ASSERT_TRUE(e2e::read_until(master, got, e2e::ANY_KEY_PROMPT, DOOR_WAIT));
    ASSERT_TRUE(wait_for([&] { return contains(pane.text(), "Press [Any Key]"); })) << pane.text();
    pane.send_keys("F10");
    ASSERT_TRUE(e2e::read_until(master, got, "Hi, This Is Sam", DOOR_WAIT));
    auto gone = std::chrono::steady_clock::now();
    close(master);
    ASSERT_TRUE(wait_for([&] { return !e2e::read_file(node.dir() + "/status.txt").empty(); }));
    EXPECT_LT(std::chrono::steady_clock::now() - gone, 1s);
    EXPECT_EQ(e2e::read_file(node.dir() + "/status.txt"),
              std::to_string(LOST_CARRIER_STATUS) + "\n");
    close(slave);
}

// systemd's Accept=no and inetd's wait pass the listening socket: the door
// takes one caller from it and leaves it open for the host.
TEST(ListeningDescriptor, TakesOneCaller) {
    for (bool telnet : {false, true}) {
        SCOPED_TRACE(telnet ? "--telnet" : "plain");
        e2e::Node node;
        uint16_t port = 0;
        int listener = e2e::listen_loopback(port);
        ASSERT_GE(listener, 0);
        std::vector<std::string> args = {"--line=fd:3"};
        if (telnet) args.push_back("--telnet");
        e2e::Door door(node, args, {{3, listener}});
        int caller = connect_to(port);
        ASSERT_GE(caller, 0);
        std::string got;
        ASSERT_TRUE(e2e::read_until(caller, got, e2e::ANY_KEY_PROMPT, DOOR_WAIT))
            << door.stderr_text();
        EXPECT_EQ(got.rfind("\xFF\xFB\x01", 0) == 0, telnet);
        close(caller);
        EXPECT_EQ(door.wait_exit(DOOR_WAIT), LOST_CARRIER_STATUS);
        close(listener);
    }
}

// A caller on a terminal as stdio types keys one by one, unechoed, and the
// terminal is put back however the door ends.
TEST(StdioTerminal, IsRawForTheCallAndPutBackOnEveryWayOut) {
    struct Case {
        const char* name;
        int signal;  // 0: the caller hangs up
        int status;
    };
    const Case cases[] = {
        {"the caller's key, then a hang-up", 0, LOST_CARRIER_STATUS},
        {"SIGTERM", SIGTERM, LOST_CARRIER_STATUS},
        {"a crash", SIGSEGV, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int master = -1;
        int slave = -1;
        ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
        termios cooked = {};
        tcgetattr(slave, &cooked);
        e2e::Node node;
        e2e::Door door(node, {"--line=stdio"}, {{STDIN_FILENO, slave}, {STDOUT_FILENO, slave}});
        std::string got;
        ASSERT_TRUE(e2e::read_until(master, got, e2e::ANY_KEY_PROMPT, DOOR_WAIT));
        termios during = {};
        tcgetattr(slave, &during);
        EXPECT_EQ(during.c_lflag & (ICANON | ECHO | ISIG), 0u);
        EXPECT_EQ(during.c_iflag & ICRNL, 0u);
        EXPECT_EQ(during.c_oflag & OPOST, 0u);
        if (c.signal == 0) {
            e2e::write_all(master, " ");  // one key, no Enter
            ASSERT_TRUE(e2e::read_until(master, got, e2e::SCREEN_ONE_START, DOOR_WAIT));
            EXPECT_EQ(got.find(" \r\n"), std::string::npos);  // no echo, no mapping
            kill(door.pid(), SIGHUP);
        } else {
            kill(door.pid(), c.signal);
        }
        EXPECT_EQ(door.wait_exit(DOOR_WAIT), c.status);
        termios after = {};
        tcgetattr(slave, &after);
        EXPECT_EQ(after.c_lflag, cooked.c_lflag);
        EXPECT_EQ(after.c_iflag, cooked.c_iflag);
        EXPECT_EQ(after.c_oflag, cooked.c_oflag);
        close(master);
        close(slave);
    }
}

}  // namespace
