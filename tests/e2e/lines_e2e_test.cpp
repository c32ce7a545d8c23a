// The caller's lines end to end: the real door on a socketpair, a pty, stdio
// pipes and a telnet connection on loopback, with the test as the caller.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "e2e/e2e_caller.h"
#include "e2e/e2e_support.h"
#include "e2e/fast_clock.h"

namespace {

using namespace std::chrono_literals;
using e2e::ANY_KEY_PROMPT;
using e2e::SCREEN_ONE_END;
using e2e::SCREEN_ONE_START;
using e2e::WELCOME_END;

constexpr auto DOOR_WAIT = 15s;
constexpr int LOST_CARRIER_STATUS = 157;  // -99 in the low 8 bits
const std::string TELNET_ENTER("\r\0", 2);

using e2e::Caller;
using e2e::caller_line;

std::unique_ptr<Caller> call_on_socketpair(const e2e::Node& node) {
    return e2e::call_on(node, caller_line::socketpair);
}

std::unique_ptr<Caller> call_on_telnet(const e2e::Node& node) {
    return e2e::call_on(node, caller_line::telnet);
}

class CallerLine : public testing::TestWithParam<caller_line> {};

// The welcome screen reaches the caller (0xFF doubled on telnet only), the
// caller's key takes the door on, and a caller who goes away is a lost
// carrier.
TEST_P(CallerLine, CarriesBothWaysAndLosesTheCarrierWhenTheCallerGoes) {
    caller_line kind = GetParam();
    e2e::Node node;
    auto caller = e2e::call_on(node, kind);
    ASSERT_TRUE(caller);
    std::string got;
    ASSERT_TRUE(caller->take_until(ANY_KEY_PROMPT, got)) << got;
    std::string welcome_end = WELCOME_END;
    if (kind == caller_line::telnet) welcome_end = "marks \xFF\xFF here\r\n";
    EXPECT_EQ(e2e::count_of(got, welcome_end), 1) << got;

    caller->send(kind == caller_line::telnet ? TELNET_ENTER : " ");
    if (kind == caller_line::pty) {
        // A pty that loses its master drops what the door had not read, so
        // wait for the door to answer; it is then still sending screen one.
        ASSERT_TRUE(caller->take_until(SCREEN_ONE_START, got));
    }
    // Sockets and pipes deliver the key before the end of the line: the
    // door takes it and finds the caller gone as it answers.
    caller->hang_up();
    EXPECT_EQ(caller->door->wait_exit(DOOR_WAIT), LOST_CARRIER_STATUS)
        << caller->door->stderr_text();
}

INSTANTIATE_TEST_SUITE_P(Lines, CallerLine,
                         testing::Values(caller_line::socketpair, caller_line::pty,
                                         caller_line::stdio, caller_line::telnet),
                         [](const testing::TestParamInfo<caller_line>& info) {
                             return e2e::caller_line_name(info.param);
                         });

TEST(CallerLine, RunsToTheNormalEndOnASocketpair) {
    e2e::FastClock fast_clock;  // the farewell's pauses pass ten times as fast
    e2e::Node node;
    auto caller = call_on_socketpair(node);
    ASSERT_TRUE(caller);
    std::string got;
    ASSERT_TRUE(caller->take_until(ANY_KEY_PROMPT, got)) << got;
    caller->send(" ");
    ASSERT_TRUE(caller->take_until(SCREEN_ONE_END, got));
    EXPECT_NE(got.find(SCREEN_ONE_START), std::string::npos);
    ASSERT_TRUE(caller->take_until(ANY_KEY_PROMPT, got));
    caller->send("x");
    ASSERT_TRUE(caller->take_until("Returning to Line Test BBS.", got));
    EXPECT_NE(got.find("That Concludes This Tavmer Presentation."), std::string::npos);
    EXPECT_EQ(caller->door->wait_exit(DOOR_WAIT), 0) << caller->door->stderr_text();
}

// A caller's Ctrl-K stops a screen far larger than the line and the door's
// own buffers hold: what arrives is the screen's start, unchanged, then the
// prompt, and most of the screen is never sent.
TEST(CallerLine, CtrlKStopsAScreenFarLargerThanTheLineHolds) {
    e2e::Node node;
    std::string screen = "{";
    for (int i = 0; screen.size() < (16u << 20); ++i)
        screen += "line " + std::to_string(i) + ": the quick brown fox jumps over the lazy dog\r\n";
    node.write("welcome", screen);
    auto caller = call_on_socketpair(node);
    ASSERT_TRUE(caller);
    std::string got;
    ASSERT_TRUE(e2e::read_until(caller->from_door, got, "line 1100:", DOOR_WAIT)) << got.size();
    caller->send("\x0b");
    ASSERT_TRUE(e2e::read_until(caller->from_door, got, ANY_KEY_PROMPT, DOOR_WAIT)) << got.size();
    size_t start = got.find("line 0:");
    size_t stop = got.find("\r\n\r\n", start);
    ASSERT_NE(stop, std::string::npos);
    EXPECT_LT(stop - start, screen.size() / 2);
    EXPECT_EQ(got.compare(start, stop - start, screen, 1, stop - start), 0)
        << "the screen's start arrived changed";
    caller->send("x");
    ASSERT_TRUE(caller->take_until(SCREEN_ONE_START, got));
}

TEST(TelnetLine, GreetsWithItsOptionsAndTakesNoNegotiationForAKey) {
    e2e::Node node;
    auto caller = call_on_telnet(node);
    ASSERT_TRUE(caller);
    std::string got;
    ASSERT_TRUE(caller->take_until(ANY_KEY_PROMPT, got)) << got;
    const std::string greeting("\xFF\xFB\x01\xFF\xFB\x03\xFF\xFD\x03\xFF\xFB\x00\xFF\xFD\x00", 15);
    EXPECT_EQ(got.substr(0, greeting.size()), greeting);

    // Each would end the prompt with a printable byte if it were taken as data.
    caller->send(
        "\xFF\xFB"
        "A"
        "\xFF\xFA"
        "XY"
        "\xFF\xF0"
        "\xFF\xFD"
        "B"
        "\xFF\xF1");
    // The options it does not use are refused, and that is all it says.
    EXPECT_EQ(e2e::read_for(caller->from_door, 1500ms),
              "\xFF\xFE"
              "A"
              "\xFF\xFC"
              "B");
    caller->send(TELNET_ENTER);
    EXPECT_TRUE(caller->take_until(SCREEN_ONE_START, got)) << got;
}

// A host may give up on the node before a telnet caller has come; the
// signal may well arrive between the announcement and the wait itself.
TEST(TelnetLine, ATerminationBeforeTheCallerComesEndsTheDoor) {
    e2e::FastClock fast_clock;  // the farewell's pauses pass ten times as fast
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        e2e::Node node;
        e2e::Door door(node, {"--line=listen:0"}, {});
        ASSERT_TRUE(door.stderr_until("tavmer: listening on", DOOR_WAIT));
        kill(door.pid(), SIGTERM);
        EXPECT_EQ(door.wait_exit(5s), 1) << door.stderr_text();
        EXPECT_NE(door.stderr_text().find(": the host ended the door before a caller came\n"),
                  std::string::npos)
            << door.stderr_text();
    }
}

// With the caller on standard output, what the door says before its
// console is up is the sysop's, on standard error.
TEST(StdioLine, EarlyMessagesGoToStandardErrorNotToTheCaller) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        bool remove_door_sys;
        const char* told;
    };
    const Case cases[] = {
        {"no configuration file",
         {"--line=stdio", "MISSING.CNF"},
         false,
         "\n\nCould Not Read MISSING.CNF\n"},
        {"no DOOR.SYS", {"--line=stdio"}, true, "\n\nCould Not Read DOOR.SYS\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        e2e::Node node;
        if (c.remove_door_sys) std::filesystem::remove(node.dir() + "/drop/DOOR.SYS");
        int out[2];
        ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
        e2e::Door door(node, c.args, {{STDOUT_FILENO, out[1]}});
        close(out[1]);
        EXPECT_EQ(door.wait_exit(DOOR_WAIT), 1);
        EXPECT_EQ(e2e::read_for(out[0], 100ms), "");
        close(out[0]);
        EXPECT_NE(door.stderr_text().find(c.told), std::string::npos) << door.stderr_text();
    }
}

// Started without its configuration (by hand, most often), the door says
// where the help is after the reason.
TEST(StdioLine, AMissingConfigurationIsFollowedByWhereTheHelpIs) {
    e2e::Node node;
    e2e::Door door(node, {"--line=stdio", "MISSING.CNF"}, {});
    EXPECT_EQ(door.wait_exit(DOOR_WAIT), 1);
    const std::string told = door.stderr_text();
    size_t reason = told.find("tavmer: cannot read the configuration");
    size_t help = told.find("tavmer: the options and where each file is looked for: tavmer --help");
    ASSERT_NE(reason, std::string::npos) << told;
    ASSERT_NE(help, std::string::npos) << told;
    EXPECT_LT(reason, help) << told;
}

// The door's machine is up, its signal handlers with it, once it holds the
// wake-up eventfd it makes right after installing them.
bool machine_is_up(pid_t pid) {
    auto deadline = std::chrono::steady_clock::now() + DOOR_WAIT;
    while (std::chrono::steady_clock::now() < deadline) {
        std::error_code ignored;
        for (const auto& entry :
             std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ignored)) {
            auto target = std::filesystem::read_symlink(entry.path(), ignored);
            if (target.string() == "anon_inode:[eventfd]") return true;
        }
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

struct HangupCase {
    const char* name;
    const char* port;  // DOOR.SYS line 1
    int signal;
};

// What a BBS host sends when the caller has hung up or the node must end;
// a local caller has no line to notice it, so the signal alone must do.
TEST(HostSignals, EndTheDoorAsALostCarrier) {
    const HangupCase cases[] = {
        {"remote caller, SIGHUP", "COM1:", SIGHUP},
        {"remote caller, SIGINT", "COM1:", SIGINT},
        {"local caller, SIGTERM", "COM0:", SIGTERM},
    };
    for (const HangupCase& c : cases) {
        e2e::Node node(c.port);
        std::unique_ptr<Caller> caller;
        std::unique_ptr<e2e::Door> local;
        e2e::Door* door = nullptr;
        if (std::string(c.port) == "COM0:") {
            local = std::make_unique<e2e::Door>(node, std::vector<std::string>{},
                                                std::vector<e2e::ChildFd>{});
            door = local.get();
            ASSERT_TRUE(machine_is_up(door->pid())) << c.name;
        } else {
            caller = call_on_socketpair(node);
            ASSERT_TRUE(caller) << c.name;
            std::string got;
            ASSERT_TRUE(caller->take_until(ANY_KEY_PROMPT, got)) << c.name;
            door = caller->door.get();
        }
        kill(door->pid(), c.signal);
        EXPECT_EQ(door->wait_exit(5s), LOST_CARRIER_STATUS) << c.name << door->stderr_text();
    }
}

TEST(HostIdle, WaitingAtAPromptCostsNoCpu) {
    e2e::Node node;
    auto caller = call_on_socketpair(node);
    ASSERT_TRUE(caller);
    std::string got;
    ASSERT_TRUE(caller->take_until(ANY_KEY_PROMPT, got));
    double before = caller->door->cpu_seconds();
    std::this_thread::sleep_for(10s);
    double used = caller->door->cpu_seconds() - before;
    printf("CPU while waiting 10 s at a prompt: %.3f s (%.2f%% of a core)\n", used, used * 10);
    RecordProperty("waiting_cpu_seconds", std::to_string(used));
    EXPECT_LT(used, 0.1);
    // One thread waits for the caller, the sysop and the clock alike: a
    // node costs no second stack, and a key no second wake-up.
    EXPECT_EQ(caller->door->threads(), 1);
    // And it was waiting, not stuck: a key still goes through at once.
    caller->send(" ");
    EXPECT_TRUE(caller->take_until(SCREEN_ONE_START, got));
}

// A caller who stops reading must not hold the node for ever: a minute of
// the door's clock, which runs fast here.
TEST(HostIdle, ACallerWhoTakesNothingForAMinuteIsLost) {
    e2e::FastClock clock;
    e2e::Node node;
    auto caller = call_on_socketpair(node);
    ASSERT_TRUE(caller);
    std::string got;
    ASSERT_TRUE(caller->take_until(ANY_KEY_PROMPT, got));
    auto started = std::chrono::steady_clock::now();
    caller->send(" ");  // screen one follows, far more than the socket holds
    EXPECT_EQ(caller->door->wait_exit(90s), LOST_CARRIER_STATUS);
    auto waited = clock.door(std::chrono::steady_clock::now() - started);
    EXPECT_GE(waited, 59s);
    EXPECT_LT(waited, 75s);
}

// While such a caller is waited on, the door sleeps longer each time he
// has taken nothing: a few wake-ups a second, not one every few
// milliseconds for the whole minute. His key still comes through at once.
TEST(HostIdle, ACallerWhoTakesNothingIsWaitedOnInLongSleeps) {
    e2e::Node node;
    auto caller = call_on_socketpair(node);
    ASSERT_TRUE(caller);
    std::string got;
    ASSERT_TRUE(caller->take_until(ANY_KEY_PROMPT, got));
    caller->send(" ");
    std::this_thread::sleep_for(3s);  // the socket full, the sleeps grown
    long before = caller->door->sleeps();
    std::this_thread::sleep_for(5s);
    long sleeps = caller->door->sleeps() - before;
    printf("sleeps in 5 s of waiting on a caller who takes nothing: %ld\n", sleeps);
    RecordProperty("stalled_sleeps_5s", int(sleeps));
    EXPECT_LT(sleeps, 5 * 10);
    // A Ctrl-K from him ends the screen: the prompt comes once he reads.
    auto sent = std::chrono::steady_clock::now();
    caller->send("\x0b");
    EXPECT_TRUE(caller->take_until(ANY_KEY_PROMPT, got));
    EXPECT_LT(std::chrono::steady_clock::now() - sent, 2s);
}

// The farewell's three pauses (126 ticks) are slept in one wait each, not
// woken at every tick, and each lasts its time: from the closing line to
// the end, seven seconds of the door's clock (which runs fast here).
TEST(HostIdle, TheFarewellsPausesAreOneWaitEach) {
    e2e::FastClock clock;
    e2e::Node node;
    node.write("LIST", "9\r\n");  // no screen: the closing follows the welcome
    auto caller = call_on_socketpair(node);
    ASSERT_TRUE(caller);
    std::string got;
    ASSERT_TRUE(caller->take_until(ANY_KEY_PROMPT, got));
    caller->send(" ");
    ASSERT_TRUE(caller->take_until("Thank YOU!", got)) << got;
    auto closing = std::chrono::steady_clock::now();
    long sleeps_before = caller->door->sleeps();
    EXPECT_EQ(caller->door->wait_exit(DOOR_WAIT), 0);
    auto farewell = clock.door(std::chrono::steady_clock::now() - closing);
    long sleeps = caller->door->sleeps() - sleeps_before;
    std::printf("farewell: %lld ms of the door's, %ld sleeps\n",
                static_cast<long long>(farewell.count()), sleeps);
    EXPECT_GE(farewell, 6800ms);
    EXPECT_LT(farewell, 9s);
    // A wait for each pause and a few for the line and the end; a tick
    // each would be 126.
    EXPECT_LT(sleeps, 20);
}

// The sysop's terminal: a pty the door has as standard input and output,
// whose screen output is taken all the time so that the door never waits
// on it.
class SysopTerminal {
  public:
    SysopTerminal() {
        winsize size = {25, 80, 0, 0};
        if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) return;
        fcntl(master_, F_SETFD, FD_CLOEXEC);
        fcntl(slave_, F_SETFD, FD_CLOEXEC);
        tcgetattr(slave_, &cooked_);
        drain_ = std::thread([this] {
            while (!stop_.load())
                e2e::read_for(master_, 20ms);
        });
    }
    ~SysopTerminal() {
        stop_.store(true);
        if (drain_.joinable()) drain_.join();
        if (master_ >= 0) close(master_);
        if (slave_ >= 0) close(slave_);
    }
    SysopTerminal(const SysopTerminal&) = delete;
    SysopTerminal& operator=(const SysopTerminal&) = delete;

    int slave() const { return slave_; }
    const termios& cooked() const { return cooked_; }
    // The door's view has taken the terminal over.
    bool becomes_raw() const {
        auto deadline = std::chrono::steady_clock::now() + DOOR_WAIT;
        while (std::chrono::steady_clock::now() < deadline) {
            termios now = {};
            if (tcgetattr(slave_, &now) == 0 && (now.c_lflag & ICANON) == 0) return true;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }

  private:
    int master_ = -1;
    int slave_ = -1;
    termios cooked_ = {};
    std::atomic<bool> stop_{false};
    std::thread drain_;
};

// However the door ends, the sysop gets the terminal back as it was.
TEST(SysopTerminalLine, IsRestoredOnEveryWayOut) {
    struct Case {
        const char* name;
        int signal;  // 0: the caller hangs up
        int status;  // -1: the door dies of the signal
    };
    const Case cases[] = {
        {"the caller hangs up", 0, LOST_CARRIER_STATUS},
        {"SIGHUP", SIGHUP, LOST_CARRIER_STATUS},
        {"SIGTERM", SIGTERM, LOST_CARRIER_STATUS},
        {"SIGINT from outside", SIGINT, LOST_CARRIER_STATUS},
        {"a crash", SIGSEGV, -1},
        {"an abort", SIGABRT, -1},
    };
    // The view needs a terminal type; a crash must leave no core behind.
    setenv("TERM", "xterm", 0);
    rlimit no_core = {0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        e2e::Node node;
        SysopTerminal terminal;
        ASSERT_GE(terminal.slave(), 0);
        int ends[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
        Caller caller;
        caller.door = std::make_unique<e2e::Door>(
            node, std::vector<std::string>{"--line=fd:3"},
            std::vector<e2e::ChildFd>{
                {STDIN_FILENO, terminal.slave()}, {STDOUT_FILENO, terminal.slave()}, {3, ends[1]}});
        close(ends[1]);
        caller.from_door = caller.to_door = ends[0];
        ASSERT_TRUE(terminal.becomes_raw());
        std::string got;
        ASSERT_TRUE(caller.take_until(ANY_KEY_PROMPT, got));

        if (c.signal == 0) {
            caller.send(" ");
            caller.hang_up();
        } else {
            kill(caller.door->pid(), c.signal);
        }
        EXPECT_EQ(caller.door->wait_exit(DOOR_WAIT), c.status);
        termios after = {};
        ASSERT_EQ(tcgetattr(terminal.slave(), &after), 0);
        EXPECT_EQ(after.c_lflag, terminal.cooked().c_lflag);
        EXPECT_EQ(after.c_iflag, terminal.cooked().c_iflag);
        EXPECT_EQ(after.c_oflag, terminal.cooked().c_oflag);
    }
}

struct ExitCase {
    std::vector<std::string> args;
    int status;
    const char* stdout_part;
    const char* stderr_part;
};

TEST(CommandLine, AnswersAndRefusalsBeforeTheDoor) {
    const ExitCase cases[] = {
        {{"--version"}, 0, "tavmer 2.0\n", ""},
        {{"--help"}, 0, "Usage: tavmer", ""},
        {{"--bogus"}, 2, "", "tavmer: unknown option '--bogus'\nUsage: tavmer"},
        {{"--line=ttyS0"}, 2, "", "Usage: tavmer"},
        {{"--line=listen:99999"}, 2, "", "Usage: tavmer"},
        {{"--telnet", "--line=/dev/ttyS0"}, 2, "", "Usage: tavmer"},
    };
    e2e::Node node;
    for (const ExitCase& c : cases) {
        int out[2];
        ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
        e2e::Door door(node, c.args, {{STDOUT_FILENO, out[1]}});
        close(out[1]);
        std::string shown = testing::PrintToString(c.args);
        EXPECT_EQ(door.wait_exit(5s), c.status) << shown;
        std::string printed = e2e::read_for(out[0], 100ms);
        close(out[0]);
        if (c.stdout_part[0] == 0) {
            EXPECT_EQ(printed, "") << shown;
        } else {
            EXPECT_NE(printed.find(c.stdout_part), std::string::npos) << shown << printed;
        }
        EXPECT_NE(door.stderr_text().find(c.stderr_part), std::string::npos)
            << shown << door.stderr_text();
    }
    // --version is one line and nothing else.
    int out[2];
    ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
    e2e::Door door(node, {"--version"}, {{STDOUT_FILENO, out[1]}});
    close(out[1]);
    door.wait_exit(5s);
    EXPECT_EQ(e2e::read_for(out[0], 100ms), "tavmer 2.0\n");
    close(out[0]);
}

// The door tells the sysop which line it cannot open and why, in one line
// on standard error, and ends with 1. A descriptor the host did not pass is
// not one of the door's own that came to have its number (3 is the first
// the door takes for itself).
TEST(CallerLine, OneThatCannotBeOpenedIsToldAndEndsTheDoorWithOne) {
    uint16_t port = 0;
    int taken = e2e::listen_loopback(port);
    ASSERT_GE(taken, 0);
    std::string busy = "listen:127.0.0.1:" + std::to_string(port);
    const std::pair<std::string, std::string> cases[] = {
        {"/nonexistent/ttyS9", "/nonexistent/ttyS9: No such file or directory"},
        {"fd:57", "fd:57: descriptor 57 was not passed to the door"},
        {"fd:3", "fd:3: descriptor 3 was not passed to the door"},
        {busy, busy + ": Address already in use"},
    };
    for (const auto& [line, told] : cases) {
        SCOPED_TRACE(line);
        // The farewell's pause on the fast clock, but where the door must
        // find descriptor 3 closed: libfaketime would hold it.
        std::optional<e2e::FastClock> fast_clock;
        if (line != "fd:3") fast_clock.emplace();
        e2e::Node node;
        e2e::Door door(node, {"--line=" + line}, {});
        EXPECT_EQ(door.wait_exit(DOOR_WAIT), 1);
        EXPECT_EQ(door.stderr_text(), "tavmer: cannot open the caller's line " + told + "\n");
    }
    close(taken);
}

// DOOR.SYS with one line (from 1) replaced.
void set_door_sys_line(const e2e::Node& node, size_t number, const std::string& value) {
    std::ifstream in(node.dir() + "/drop/DOOR.SYS", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t start = 0;
    for (size_t line = 1; line < number; ++line)
        start = text.find("\r\n", start) + 2;
    text.replace(start, text.find("\r\n", start) - start, value);
    node.write("drop/DOOR.SYS", text);
}

// A terminal device named by path is made raw for the call and handed back
// as it was, except that closing it does not hang up. A speed of the
// door's table brings 8N1 with it; any other leaves speed and character
// format as the BBS set them. A pty has no modem lines, so its carrier is
// the other side being there.
TEST(SerialDeviceLine, IsRawDuringTheCallAndPutBackWithoutHangUp) {
    struct Case {
        const char* locked_speed;  // DOOR.SYS line 5
        speed_t speed;
        bool format_kept;
    };
    const Case cases[] = {
        {"38400", B38400, false},
        {"57600", B9600, true},
    };
    const tcflag_t FORMAT = CSIZE | PARENB | CSTOPB;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("locked speed ") + c.locked_speed);
        int master = -1;
        int slave = -1;
        ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
        fcntl(master, F_SETFD, FD_CLOEXEC);
        fcntl(slave, F_SETFD, FD_CLOEXEC);
        termios before = {};
        tcgetattr(slave, &before);
        before.c_lflag |= ICANON | ECHO;
        before.c_oflag |= OPOST | ONLCR;
        // A pty keeps only 8 data bits without parity; two stop bits show
        // whose format it is.
        before.c_cflag |= HUPCL | CSTOPB;
        cfsetispeed(&before, B9600);
        cfsetospeed(&before, B9600);
        tcsetattr(slave, TCSANOW, &before);
        tcgetattr(slave, &before);
        ASSERT_NE(before.c_cflag & CSTOPB, 0u);

        e2e::Node node;
        set_door_sys_line(node, 5, c.locked_speed);
        e2e::Door door(node, {std::string("--line=") + ttyname(slave)}, {});
        std::string got;
        // Raw output: the screen's CR LF arrives as it is, not as CR CR LF.
        ASSERT_TRUE(e2e::read_until(master, got, ANY_KEY_PROMPT, DOOR_WAIT)) << door.stderr_text();
        EXPECT_EQ(e2e::count_of(got, WELCOME_END), 1) << got;
        termios during = {};
        tcgetattr(slave, &during);
        EXPECT_EQ(during.c_lflag & (ICANON | ECHO), 0u);
        EXPECT_EQ(during.c_oflag & OPOST, 0u);
        EXPECT_EQ(during.c_cflag & HUPCL, 0u);
        EXPECT_EQ(during.c_cflag & FORMAT, c.format_kept ? before.c_cflag & FORMAT : CS8);
        EXPECT_EQ(cfgetospeed(&during), c.speed);

        kill(door.pid(), SIGTERM);
        EXPECT_EQ(door.wait_exit(5s), LOST_CARRIER_STATUS);
        termios after = {};
        ASSERT_EQ(tcgetattr(slave, &after), 0);
        EXPECT_EQ(after.c_lflag, before.c_lflag);
        EXPECT_EQ(after.c_oflag, before.c_oflag);
        EXPECT_EQ(after.c_iflag, before.c_iflag);
        EXPECT_EQ(after.c_cflag, before.c_cflag & ~tcflag_t(HUPCL));
        EXPECT_EQ(cfgetospeed(&after), B9600);
        close(master);
        close(slave);
    }
}

}  // namespace
