// Where the door's diagnostics go on a real start: never on the caller's
// line (inetd hands the door the caller's socket as standard error too),
// the system log instead, and the call log for a start that fails; and the
// call log's start line names who called.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <pty.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "e2e/fast_clock.h"

namespace {

using namespace std::chrono_literals;
using e2e::ANY_KEY_PROMPT;
using e2e::WELCOME_END;

constexpr auto DOOR_WAIT = 15s;
// The time credit on, and a screen short enough for a quick whole call.
constexpr char CREDIT_CONFIG[] =
    "drop\r\nLine Test BBS\r\n0\r\n4\r\n3E8\r\n0\r\nLIST\r\n0\r\n1\r\n";

struct Pair {
    int caller = -1;
    int door = -1;
    Pair() {
        int ends[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) == 0) {
            caller = ends[0];
            door = ends[1];
        }
    }
    ~Pair() {
        if (caller >= 0) close(caller);
        if (door >= 0) close(door);
    }
};

enum class failure { credit_missing, drop_file_missing, bad_option };

struct FailureCase {
    const char* name;
    failure what;
    const char* logged;  // what the sysop is told, in the system log or on standard error
    int exit_code;
};

const FailureCase FAILURES[] = {
    {"credit record missing", failure::credit_missing, "cannot read the credit record ", 0},
    {"DOOR.SYS missing", failure::drop_file_missing, "cannot read the drop file ", 1},
    {"bad option", failure::bad_option, "unknown option '--bogus'", 2},
};

void plant(const e2e::Node& node, failure what) {
    node.write("screen1", "{Screen one\r\nEnd of screen one\r\n");
    if (what == failure::credit_missing) node.write("TAVMER.CNF", CREDIT_CONFIG);
    if (what == failure::drop_file_missing) std::filesystem::remove(node.dir() + "/drop/DOOR.SYS");
}

// The caller's side of the call, whole when the start goes well: what the
// caller received, all of it.
std::string play_caller(int caller, failure what) {
    std::string got;
    if (what == failure::credit_missing) {
        for (int prompt = 0; prompt < 2; ++prompt) {
            if (!e2e::read_until(caller, got, ANY_KEY_PROMPT, DOOR_WAIT, got.size())) return got;
            e2e::write_all(caller, " ");
        }
        e2e::read_until(caller, got, "Returning to", DOOR_WAIT);
    }
    got += e2e::read_for(caller, 300ms);
    return got;
}

class DiagnosticsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!e2e::SystemLog::usable())
            GTEST_SKIP() << "no private mount namespace here for a system log of the test's own";
    }
    e2e::FastClock fast_clock;  // the farewell's pauses pass ten times as fast
};

// inetd's nowait start: the accepted socket is standard input, output and
// error. Nothing of the door's diagnostics may reach the caller; the
// system log gets them, with the door's pid.
TEST_F(DiagnosticsTest, UnderInetdTheCallerGetsNoneAndTheSystemLogGetsThem) {
    for (const FailureCase& c : FAILURES) {
        SCOPED_TRACE(c.name);
        e2e::Node node;
        plant(node, c.what);
        e2e::SystemLog log;
        Pair line;
        std::vector<std::string> args = {"--line=stdio"};
        if (c.what == failure::bad_option) args.push_back("--bogus");
        e2e::Door door(node, args, {{0, line.door}, {1, line.door}, {2, line.door}}, &log);
        close(line.door);
        line.door = -1;
        pid_t pid = door.pid();
        std::string got = play_caller(line.caller, c.what);
        EXPECT_EQ(door.wait_exit(DOOR_WAIT), c.exit_code) << got;
        got += e2e::read_for(line.caller, 100ms);
        EXPECT_EQ(got.find("tavmer"), std::string::npos) << got;
        EXPECT_EQ(got.find("Could Not Read"), std::string::npos) << got;
        EXPECT_EQ(got.find("Usage"), std::string::npos) << got;
        ASSERT_TRUE(log.until(c.logged, DOOR_WAIT)) << log.all();
        std::string all = log.all(100ms);
        EXPECT_NE(all.find("tavmer[" + std::to_string(pid) + "]: "), std::string::npos) << all;
        // Facility user (1 << 3), severity error (3).
        EXPECT_EQ(all.rfind("<11>", 0), 0u) << all;
    }
}

// --view=none: the host has said its terminal is not the sysop's (under
// Magicka it is fed to the caller), so standard error is not written
// either, though here it is a pipe the test reads.
TEST_F(DiagnosticsTest, WithViewNoneStandardErrorStaysEmptyAndTheSystemLogGetsThem) {
    for (const FailureCase& c : FAILURES) {
        SCOPED_TRACE(c.name);
        e2e::Node node;
        plant(node, c.what);
        e2e::SystemLog log;
        Pair line;
        std::vector<std::string> args = {"--line=fd:3", "--view=none"};
        if (c.what == failure::bad_option) args.push_back("--bogus");
        e2e::Door door(node, args, {{3, line.door}}, &log);
        close(line.door);
        line.door = -1;
        std::string got = play_caller(line.caller, c.what);
        EXPECT_EQ(door.wait_exit(DOOR_WAIT), c.exit_code) << got;
        EXPECT_EQ(door.stderr_text(), "");
        EXPECT_EQ(got.find("tavmer"), std::string::npos) << got;
        EXPECT_TRUE(log.until(c.logged, DOOR_WAIT)) << log.all();
    }
}

// Standard error closed is nobody's: the system log, and nothing on the
// line either, though a descriptor the door opens may take number 2.
TEST_F(DiagnosticsTest, AClosedStandardErrorSendsThemToTheSystemLog) {
    for (const FailureCase& c : FAILURES) {
        SCOPED_TRACE(c.name);
        e2e::Node node;
        plant(node, c.what);
        e2e::SystemLog log;
        Pair line;
        std::vector<std::string> args = {"--line=stdio"};
        if (c.what == failure::bad_option) args.push_back("--bogus");
        e2e::Door door(node, args, {{0, line.door}, {1, line.door}, {2, -1}}, &log);
        close(line.door);
        line.door = -1;
        std::string got = play_caller(line.caller, c.what);
        EXPECT_EQ(door.wait_exit(DOOR_WAIT), c.exit_code) << got;
        EXPECT_EQ(got.find("tavmer"), std::string::npos) << got;
        EXPECT_EQ(got.find("Could Not Read"), std::string::npos) << got;
        EXPECT_TRUE(log.until(c.logged, DOOR_WAIT)) << log.all();
    }
}

// Where standard error is the sysop's own, it gets every diagnostic and the
// system log is left alone.
TEST_F(DiagnosticsTest, ASysopsStandardErrorKeepsThemAll) {
    for (const FailureCase& c : FAILURES) {
        SCOPED_TRACE(c.name);
        e2e::Node node;
        plant(node, c.what);
        e2e::SystemLog log;
        Pair line;
        std::vector<std::string> args = {"--line=fd:3"};
        if (c.what == failure::bad_option) args.push_back("--bogus");
        e2e::Door door(node, args, {{3, line.door}}, &log);
        close(line.door);
        line.door = -1;
        play_caller(line.caller, c.what);
        EXPECT_EQ(door.wait_exit(DOOR_WAIT), c.exit_code);
        EXPECT_NE(door.stderr_text().find(std::string("tavmer: ") + c.logged), std::string::npos)
            << door.stderr_text();
        EXPECT_EQ(log.all(200ms), "");
    }
}

// A start that fails leaves its one line in --log, in the log's own form;
// before the drop file is read the node is not known and the line says
// "node -".
TEST(StartTrace, AFailedStartLeavesItsReasonInTheCallLog) {
    e2e::FastClock fast_clock;  // the farewell's pauses pass ten times as fast
    struct Case {
        const char* name;
        std::vector<std::string> args;
        const char* drop_file;  // replaces DOOR.SYS when set
        std::string line;       // expected after the date and time
    };
    const Case cases[] = {
        {"configuration missing",
         {"--line=fd:3", "NOPE.CNF"},
         nullptr,
         "node - pid PID: cannot read the configuration DIR/NOPE.CNF: No such file or directory"},
        {"DOOR.SYS missing",
         {"--line=fd:3"},
         "",
         "node - pid PID: cannot read the drop file DIR/drop/DOOR.SYS: No such file or directory"},
        {"DOOR32.SYS refused",
         {},
         // A telnet caller on handle 9, which the door was not given.
         "2\r\n9\r\n38400\r\nBBS\r\n1\r\nA\r\nA\r\n10\r\n60\r\n1\r\n4\r\n",
         "node - pid PID: cannot read the drop file DIR/drop/DOOR32.SYS: "},
        {"line not passed",
         {"--line=fd:7"},
         nullptr,
         "node 0 pid PID: cannot open the caller's line fd:7: descriptor 7 was not passed to the "
         "door"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        e2e::Node node;
        if (c.drop_file) {
            std::filesystem::remove(node.dir() + "/drop/DOOR.SYS");
            if (c.drop_file[0] != '\0') node.write("drop/DOOR32.SYS", c.drop_file);
        }
        const std::string log_path = node.dir() + "/calls.log";
        std::vector<std::string> args = {"--log=" + log_path};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Pair line;
        e2e::Door door(node, args, {{3, line.door}});
        std::string pid = std::to_string(door.pid());
        EXPECT_EQ(door.wait_exit(DOOR_WAIT), 1) << door.stderr_text();
        std::string text = e2e::read_file(log_path);
        std::string expected = c.line;
        expected.replace(expected.find("PID"), 3, pid);
        if (size_t dir = expected.find("DIR"); dir != std::string::npos)
            expected.replace(dir, 3, std::filesystem::canonical(node.dir()).string());
        // "YYYY-MM-DD HH:MM:SS " in front, one line.
        ASSERT_GT(text.size(), 20u) << text;
        EXPECT_EQ(text.compare(20, expected.size(), expected), 0) << text;
        EXPECT_EQ(e2e::count_of(text, "\n"), 1) << text;
        EXPECT_NE(door.stderr_text().find("tavmer: cannot"), std::string::npos);
    }
}

// The start line of the log, once the caller has the welcome.
std::string start_line(const std::string& log_path) {
    std::string text = e2e::read_file(log_path);
    size_t start = text.find("start: ");
    if (start == std::string::npos) return "";
    return text.substr(start, text.find('\n', start) - start);
}

constexpr char START_TEXT[] = "start: Lin Line, line ";

struct Connected {
    int caller = -1;
    int door = -1;
    std::string caller_address;  // as the door should name it
    ~Connected() {
        if (caller >= 0) close(caller);
        if (door >= 0) close(door);
    }
};

// A TCP connection on loopback (IPv4 or IPv6); false when the family is
// not to be had here.
bool connect_loopback(int family, Connected& out) {
    int listener = socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_storage address = {};
    socklen_t size;
    if (family == AF_INET) {
        auto& in4 = reinterpret_cast<sockaddr_in&>(address);
        in4.sin_family = AF_INET;
        in4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        size = sizeof in4;
    } else {
        auto& in6 = reinterpret_cast<sockaddr_in6&>(address);
        in6.sin6_family = AF_INET6;
        in6.sin6_addr = in6addr_loopback;
        size = sizeof in6;
    }
    bool ok = listener >= 0 && bind(listener, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
              listen(listener, 1) == 0 &&
              getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) == 0;
    if (ok) out.caller = socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ok = ok && out.caller >= 0 &&
         connect(out.caller, reinterpret_cast<sockaddr*>(&address), size) == 0;
    if (ok) out.door = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    sockaddr_storage mine = {};
    socklen_t mine_size = sizeof mine;
    ok = ok && out.door >= 0 &&
         getsockname(out.caller, reinterpret_cast<sockaddr*>(&mine), &mine_size) == 0;
    if (listener >= 0) close(listener);
    if (!ok) return false;
    if (family == AF_INET)
        out.caller_address =
            "127.0.0.1:" + std::to_string(ntohs(reinterpret_cast<sockaddr_in&>(mine).sin_port));
    else
        out.caller_address =
            "[::1]:" + std::to_string(ntohs(reinterpret_cast<sockaddr_in6&>(mine).sin6_port));
    return true;
}

// The start line names the socket's far end as numbers; a Unix socket is
// just "unix".
TEST(StartTrace, TheStartLineNamesASocketsPeer) {
    struct Case {
        const char* name;
        int family;
    };
    const Case cases[] = {{"IPv4", AF_INET}, {"IPv6", AF_INET6}, {"unix", AF_UNIX}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Connected line;
        if (c.family == AF_UNIX) {
            Pair pair;
            std::swap(line.caller, pair.caller);
            std::swap(line.door, pair.door);
            line.caller_address = "unix";
        } else if (!connect_loopback(c.family, line)) {
            ASSERT_NE(c.family, AF_INET) << "no IPv4 loopback";
            continue;  // no IPv6 loopback on this machine
        }
        e2e::Node node;
        const std::string log_path = node.dir() + "/calls.log";
        e2e::Door door(node, {"--line=fd:3", "--log=" + log_path}, {{3, line.door}});
        close(line.door);
        line.door = -1;
        std::string got;
        ASSERT_TRUE(e2e::read_until(line.caller, got, WELCOME_END, DOOR_WAIT))
            << got << door.stderr_text();
        EXPECT_EQ(start_line(log_path),
                  std::string(START_TEXT) + "fd:3, 60 minutes left, from " + line.caller_address);
    }
}

// A stdio line is no socket under systemd's Accept=yes with pipes, but
// the environment says who called; only an address is believed. A pty
// has no peer: the line says nothing new.
TEST(StartTrace, AStdioLineTakesThePeerFromTheEnvironment) {
    struct Case {
        const char* name;
        const char* address;
        const char* port;
        const char* ending;
    };
    const Case cases[] = {
        {"IPv4 and port", "192.0.2.7", "4000", ", from 192.0.2.7:4000"},
        {"IPv6 and port", "2001:db8::1", "23", ", from [2001:db8::1]:23"},
        {"address alone", "192.0.2.7", nullptr, ", from 192.0.2.7"},
        {"not an address", "evil\x1b[2J", "23", ""},
        {"nothing said", nullptr, nullptr, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.address) setenv("REMOTE_ADDR", c.address, 1);
        if (c.port) setenv("REMOTE_PORT", c.port, 1);
        int to_door[2];
        int from_door[2];
        ASSERT_EQ(pipe2(to_door, O_CLOEXEC), 0);
        ASSERT_EQ(pipe2(from_door, O_CLOEXEC), 0);
        e2e::Node node;
        const std::string log_path = node.dir() + "/calls.log";
        e2e::Door door(node, {"--line=stdio", "--log=" + log_path},
                       {{0, to_door[0]}, {1, from_door[1]}});
        unsetenv("REMOTE_ADDR");
        unsetenv("REMOTE_PORT");
        close(to_door[0]);
        close(from_door[1]);
        std::string got;
        EXPECT_TRUE(e2e::read_until(from_door[0], got, WELCOME_END, DOOR_WAIT))
            << got << door.stderr_text();
        EXPECT_EQ(start_line(log_path),
                  std::string(START_TEXT) + "stdio, 60 minutes left" + c.ending);
        close(to_door[1]);
        close(from_door[0]);
    }
}

TEST(StartTrace, APtyLineNamesNoPeer) {
    int master = -1;
    int slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    termios raw = {};
    tcgetattr(slave, &raw);
    cfmakeraw(&raw);
    tcsetattr(slave, TCSANOW, &raw);
    e2e::Node node;
    const std::string log_path = node.dir() + "/calls.log";
    setenv("REMOTE_ADDR", "192.0.2.7", 1);  // a pty on fd:N is not stdio: not believed
    e2e::Door door(node, {"--line=fd:3", "--log=" + log_path}, {{3, slave}});
    unsetenv("REMOTE_ADDR");
    close(slave);
    std::string got;
    EXPECT_TRUE(e2e::read_until(master, got, WELCOME_END, DOOR_WAIT)) << got;
    EXPECT_EQ(start_line(log_path), std::string(START_TEXT) + "fd:3, 60 minutes left");
    close(master);
}

}  // namespace
