// The real door driven from outside the way a host, a sysop and the machine
// around them can: signals nobody planned for, a terminal curses cannot
// drive, a line that will not open with nobody watching the screen.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "e2e/fast_clock.h"
#include "e2e/tmux_pane.h"

namespace {

using e2e::contains;
using e2e::quoted;
using e2e::tmux_installed;
using e2e::wait_for;
using namespace std::chrono_literals;

constexpr auto DOOR_WAIT = 10s;

// The pane's command: the door in the node (its pid kept for the test),
// then the terminal's settings as the door left them, then a pause so the
// pane stays until the test has looked.
std::string door_then_stty(const e2e::Node& node, const std::string& environment = "") {
    return "cd " + quoted(node.dir()) + " && " + environment +
           " sh -c 'echo $$ > door.pid; exec \"$0\"' " + quoted(TAVMER_BINARY) +
           "; stty -a > stty.txt; sleep 600";
}

void expect_terminal_cooked(const e2e::Node& node) {
    std::string path = node.dir() + "/stty.txt";
    ASSERT_TRUE(wait_for([&] { return !e2e::read_file(path).empty(); })) << "the door did not end";
    std::set<std::string> words;
    std::istringstream in(e2e::read_file(path));
    for (std::string word; in >> word;)
        words.insert(word);
    for (std::string flag : {"icanon", "echo", "isig", "icrnl", "opost"})
        EXPECT_TRUE(words.count(flag)) << flag << " left off:\n" << e2e::read_file(path);
}

// A host that limits the door's CPU time, or a stray timer, user or
// real-time signal, ends the process by a signal's default action. The
// sysop's terminal must come back cooked then too, as it does for SIGTERM.
// (The file size limit's SIGXFSZ is ignored: a write past it fails, see
// host_limits_e2e_test.cpp.)
TEST(HostSignals, EveryFatalSignalGivesTheTerminalBack) {
    if (!tmux_installed()) GTEST_SKIP() << "tmux is not installed";
    for (int sig : {SIGXCPU, SIGALRM, SIGUSR1, SIGRTMIN + 2}) {
        SCOPED_TRACE(strsignal(sig));
        e2e::Node node("COM0:");
        e2e::TmuxPane pane(door_then_stty(node), 80, 25);
        ASSERT_TRUE(pane.started());
        ASSERT_TRUE(wait_for([&] { return contains(pane.text(), "Press [Any Key]"); }))
            << pane.text();
        pid_t door = pid_t(std::stol(e2e::read_file(node.dir() + "/door.pid")));
        ASSERT_EQ(kill(door, sig), 0) << std::strerror(errno);
        expect_terminal_cooked(node);
    }
}

// A local caller on a terminal whose TERM curses does not know: the door
// runs without a view, and says so rather than leave a blank screen.
TEST(SysopTerminal, AnUnknownTerminalTypeIsToldNotABlankScreen) {
    if (!tmux_installed()) GTEST_SKIP() << "tmux is not installed";
    e2e::Node node("COM0:");
    e2e::TmuxPane pane(door_then_stty(node, "TERM=tavmer-no-such-terminal"), 80, 25);
    ASSERT_TRUE(pane.started());
    bool said_something =
        wait_for([&] { return pane.text().find_first_not_of(" \n") != std::string::npos; }, 5000ms);
    EXPECT_TRUE(said_something) << "the terminal stayed blank";
}

// A BBS that starts the door with no terminal (from a script, output to a
// log) learns from standard error which line would not open, since the
// door's own message goes to a console nobody can see.
TEST(Headless, ALineThatWillNotOpenIsToldOnStandardError) {
    e2e::FastClock fast_clock;  // the farewell's pauses pass ten times as fast
    for (const char* line : {"--line=fd:57", "--line=/nonexistent/ttyS9"}) {
        SCOPED_TRACE(line);
        e2e::Node node;
        e2e::Door door(node, {line}, {});
        EXPECT_TRUE(door.stderr_until("cannot open the caller's line", DOOR_WAIT))
            << "standard error: '" << door.stderr_text() << "'";
        EXPECT_EQ(door.wait_exit(DOOR_WAIT), 1);
    }
}

// The same with the sysop's view up: the text waits under the view and is
// written once the terminal is given back.
TEST(SysopTerminal, ALineThatWillNotOpenIsToldOnceTheViewIsGone) {
    if (!tmux_installed()) GTEST_SKIP() << "tmux is not installed";
    e2e::Node node;
    std::string command = "cd " + quoted(node.dir()) + " && " + quoted(TAVMER_BINARY) +
                          " --line=/nonexistent/ttyS9 2> stderr.txt; echo $? > status.txt; "
                          "sleep 600";
    e2e::TmuxPane pane(command, 80, 25);
    ASSERT_TRUE(pane.started());
    std::string status_path = node.dir() + "/status.txt";
    ASSERT_TRUE(wait_for([&] { return !e2e::read_file(status_path).empty(); }, DOOR_WAIT))
        << pane.text();
    EXPECT_EQ(e2e::read_file(status_path), "1\n");
    EXPECT_TRUE(contains(e2e::read_file(node.dir() + "/stderr.txt"),
                         "cannot open the caller's line /nonexistent/ttyS9"))
        << "standard error: '" << e2e::read_file(node.dir() + "/stderr.txt") << "'";
}

}  // namespace

namespace {

// A sysop who pastes a long text into chat: the keyboard queue holds 64
// keys, and the rest must wait in the terminal rather than be dropped.
TEST(SysopTerminal, APasteIntoChatLosesNothing) {
    if (!tmux_installed()) GTEST_SKIP() << "tmux is not installed";
    e2e::Node node("COM0:");
    e2e::TmuxPane pane(door_then_stty(node), 80, 25);
    ASSERT_TRUE(pane.started());
    ASSERT_TRUE(wait_for([&] { return contains(pane.text(), "Press [Any Key]"); })) << pane.text();
    pane.send_keys("F10");
    ASSERT_TRUE(wait_for([&] { return contains(pane.text(), "Hi, This Is Sam"); })) << pane.text();
    std::string paste;
    for (int word = 1; word <= 40; ++word)
        paste += "w" + std::to_string(100 + word) + " ";
    pane.send_keys("-l " + e2e::quoted(paste));
    EXPECT_TRUE(wait_for([&] { return contains(pane.text(), "w140"); })) << pane.text();
    for (int word = 101; word <= 140; ++word)
        EXPECT_TRUE(contains(pane.text(), "w" + std::to_string(word))) << word << pane.text();
    pane.send_keys("Escape");
}

}  // namespace

namespace {

// A caller typing through the last second of a one-minute call, with a
// screen length of 0: the time runs out while a key waits, and the
// farewell's line ends, which look for keys, must not begin the ending
// again (that once recursed until the stack overflowed). The door's clock
// runs fast; the bursts come as often by it as they would by a real one.
TEST(Ending, ACallerTypingAsTheTimeRunsOutGetsTheFarewellOnce) {
    e2e::FastClock clock;
    e2e::Node node;
    node.write("TAVMER.CNF", "drop\r\nLine Test BBS\r\n0\r\n4\r\n3E8\r\n3\r\nLIST\r\n0\r\n0\r\n");
    std::string door_sys = e2e::read_file(node.dir() + "/drop/DOOR.SYS");
    std::vector<std::string> lines;
    std::istringstream in(door_sys);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    lines[18] = "1\r";  // minutes left
    lines[20] = "0\r";  // screen length
    std::string edited;
    for (const std::string& line : lines)
        edited += line + "\n";
    node.write("drop/DOOR.SYS", edited);
    node.write("LIST", "screen1 screen1 screen1\r\n");
    node.write("tavlist", "the menu\r\n");

    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    e2e::Door door(node, {"--line=fd:3"}, {{3, pair[1]}});
    close(pair[1]);
    std::string got;
    ASSERT_TRUE(e2e::read_until(pair[0], got, "To Continue", DOOR_WAIT)) << got;
    e2e::write_all(pair[0], " ");
    ASSERT_TRUE(e2e::read_until(pair[0], got, "(1 - 3) ", DOOR_WAIT)) << got;
    // Letters in bursts fill no field: the door keeps polling, and when the
    // minute is up some of them are still waiting.
    auto started = std::chrono::steady_clock::now();
    while (clock.door(std::chrono::steady_clock::now() - started) < 75s &&
           got.find("Returning to Line Test BBS.") == std::string::npos) {
        e2e::write_all(pair[0], std::string(20, 'a'));
        got += e2e::read_for(pair[0], clock.real(20ms));
    }
    EXPECT_EQ(door.wait_exit(DOOR_WAIT), 0) << got;
    EXPECT_EQ(e2e::count_of(got, "Your Time Has Expired!"), 1) << got;
    EXPECT_EQ(e2e::count_of(got, "Returning to Line Test BBS."), 1) << got;
    close(pair[0]);
}

}  // namespace
