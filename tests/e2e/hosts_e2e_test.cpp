// The door as today's hosts start it: a node with only DOOR32.SYS whose
// handle is an inherited telnet socket, two nodes served by one
// configuration through --drop at the same time, a UTF-8 caller, and the
// call log they share.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "e2e/fast_clock.h"

namespace {

using namespace std::chrono_literals;
using e2e::ANY_KEY_PROMPT;
using e2e::SCREEN_ONE_END;

constexpr auto DOOR_WAIT = 15s;
// Above the descriptors the door notes as it starts.
constexpr int HIGH_HANDLE = 1100;
const std::string TELNET_ENTER("\r\0", 2);

// The test's end of a socketpair whose other end the door has at fd.
struct SocketCaller {
    int fd = -1;
    std::unique_ptr<e2e::Door> door;
    std::string got;
    size_t taken = 0;

    SocketCaller(const e2e::Node& node, const std::vector<std::string>& args, int door_fd) {
        int ends[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return;
        door =
            std::make_unique<e2e::Door>(node, args, std::vector<e2e::ChildFd>{{door_fd, ends[1]}});
        close(ends[1]);
        fd = ends[0];
    }
    ~SocketCaller() {
        if (fd >= 0) close(fd);
    }
    // Reads until text arrives after the last text waited for, so that a
    // prompt seen before is not taken for the one to come.
    bool until(const std::string& text) {
        if (!e2e::read_until(fd, got, text, DOOR_WAIT, taken)) return false;
        taken = got.find(text, taken) + text.size();
        return true;
    }
    void send(const std::string& bytes) const { e2e::write_all(fd, bytes); }
};

std::string door32_sys(int handle, const std::string& name, int node) {
    return "2\r\n" + std::to_string(handle) + "\r\n38400\r\nHost BBS\r\n5\r\n" + name +
           "\r\nalias\r\n20\r\n50\r\n1\r\n" + std::to_string(node) + "\r\n";
}

}  // namespace

TEST(Door32Host, AWholeCallOverTheTelnetSocketItNames) {
    e2e::FastClock fast_clock;  // the farewell's pauses pass ten times as fast
    e2e::Node node;
    std::filesystem::remove(node.dir() + "/drop/DOOR.SYS");
    node.write("drop/door32.sys", door32_sys(5, "Telnet Caller", 4));
    node.write("welcomeG", "ANSI welcome \xFF\r\n");
    const std::string log = node.dir() + "/calls.log";
    SocketCaller caller(node, {"--log=" + log}, 5);
    ASSERT_GE(caller.fd, 0);
    // Emulation 1 picks the G screen; telnet doubles its 0xFF.
    ASSERT_TRUE(caller.until("To Continue")) << caller.got << caller.door->stderr_text();
    EXPECT_NE(caller.got.find("ANSI welcome \xFF\xFF\r\n"), std::string::npos) << caller.got;
    caller.send(" ");
    ASSERT_TRUE(caller.until(SCREEN_ONE_END));
    ASSERT_TRUE(caller.until("To Continue"));
    caller.send("x" + TELNET_ENTER);
    ASSERT_TRUE(caller.until("Returning to Line Test BBS."));
    EXPECT_EQ(caller.door->wait_exit(DOOR_WAIT), 0) << caller.door->stderr_text();

    std::string text = e2e::read_file(log);
    EXPECT_NE(text.find(" node 4 pid "), std::string::npos) << text;
    EXPECT_NE(text.find("start: Telnet Caller, line fd:5 telnet, 50 minutes left"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("end: normal end, errorlevel 0"), std::string::npos) << text;
}

TEST(Door32Host, AHandleThatIsNotOpenEndsWithOne) {
    e2e::Node node;
    std::filesystem::remove(node.dir() + "/drop/DOOR.SYS");
    node.write("drop/DOOR32.SYS", door32_sys(9, "Nobody", 1));
    e2e::Door door(node, {}, {});
    EXPECT_EQ(door.wait_exit(DOOR_WAIT), 1);
    EXPECT_NE(door.stderr_text().find("/drop/DOOR32.SYS: handle 9 is not an open descriptor"),
              std::string::npos)
        << door.stderr_text();
}

// Only what the host passed counts as its handle: the lowest free numbers,
// which the door takes for descriptors of its own as it starts, are
// refused; a socket passed high up, below or above the numbers looked at
// when the door starts, carries the call.
TEST(Door32Host, TheHandleMustBeOneTheHostPassed) {
    for (int handle : {3, 4}) {
        e2e::Node node;
        std::filesystem::remove(node.dir() + "/drop/DOOR.SYS");
        node.write("drop/DOOR32.SYS", door32_sys(handle, "Nobody", 1));
        e2e::Door door(node, {}, {});
        EXPECT_EQ(door.wait_exit(DOOR_WAIT), 1) << handle;
        EXPECT_NE(door.stderr_text().find("handle " + std::to_string(handle) +
                                          " is not an open descriptor"),
                  std::string::npos)
            << door.stderr_text();
    }
    // A handle past the numbers looked at when the door starts needs room
    // for it under the open files limit, which the door inherits.
    rlimit files = {};
    getrlimit(RLIMIT_NOFILE, &files);
    if (files.rlim_cur < HIGH_HANDLE + 1 && files.rlim_max > HIGH_HANDLE) {
        files.rlim_cur = HIGH_HANDLE + 1;
        setrlimit(RLIMIT_NOFILE, &files);
    }
    std::vector<int> handles = {700};
    if (files.rlim_cur > HIGH_HANDLE) handles.push_back(HIGH_HANDLE);
    for (int handle : handles) {
        e2e::Node node;
        std::filesystem::remove(node.dir() + "/drop/DOOR.SYS");
        node.write("drop/DOOR32.SYS", door32_sys(handle, "High Caller", 1));
        SocketCaller caller(node, {}, handle);
        ASSERT_GE(caller.fd, 0);
        ASSERT_TRUE(caller.until("To Continue")) << handle << caller.door->stderr_text();
        close(caller.fd);
        caller.fd = -1;
        EXPECT_EQ(caller.door->wait_exit(DOOR_WAIT), 157) << caller.door->stderr_text();
    }
}

// WWIV's DOOR32.SYS calls its telnet caller local and names his socket:
// without --line the door refuses to run a call nobody would see, and
// says why where the sysop reads it.
TEST(Door32Host, ALocalCallThatNamesTheCallersSocketIsRefused) {
    e2e::Node node;
    std::filesystem::remove(node.dir() + "/drop/DOOR.SYS");
    std::string text = door32_sys(5, "Wwiv Caller", 1);
    text[0] = '0';
    node.write("drop/DOOR32.SYS", text);
    const std::string log = node.dir() + "/calls.log";
    SocketCaller caller(node, {"--log=" + log}, 5);
    ASSERT_GE(caller.fd, 0);
    EXPECT_EQ(caller.door->wait_exit(DOOR_WAIT), 1);
    const std::string why = "line 2 names descriptor 5, the caller's open line: give --line";
    EXPECT_NE(caller.door->stderr_text().find(why), std::string::npos)
        << caller.door->stderr_text();
    EXPECT_NE(e2e::read_file(log).find(why), std::string::npos) << e2e::read_file(log);
}

// A host that always writes handle -1 (ENiGMA does) names the line on the
// command line: the handle is then not used, and the call runs. Without
// --line the same file is refused, as no line is named at all.
TEST(Door32Host, HandleMinusOneWithTheLineNamedRunsTheCall) {
    e2e::FastClock fast_clock;  // the farewell's pauses pass ten times as fast
    e2e::Node node;
    std::filesystem::remove(node.dir() + "/drop/DOOR.SYS");
    node.write("drop/DOOR32.SYS", door32_sys(-1, "Enigma Caller", 2));
    SocketCaller caller(node, {"--line=fd:5", "--telnet"}, 5);
    ASSERT_GE(caller.fd, 0);
    ASSERT_TRUE(caller.until("To Continue")) << caller.got << caller.door->stderr_text();
    caller.send(" ");
    ASSERT_TRUE(caller.until(SCREEN_ONE_END));
    ASSERT_TRUE(caller.until("To Continue"));
    caller.send("x" + TELNET_ENTER);
    ASSERT_TRUE(caller.until("Returning to Line Test BBS."));
    EXPECT_EQ(caller.door->wait_exit(DOOR_WAIT), 0) << caller.door->stderr_text();
    EXPECT_EQ(caller.door->stderr_text(), "");

    e2e::Door unnamed(node, {}, {});
    EXPECT_EQ(unnamed.wait_exit(DOOR_WAIT), 1);
    EXPECT_NE(unnamed.stderr_text().find("/drop/DOOR32.SYS: handle -1 is not an open descriptor"),
              std::string::npos)
        << unnamed.stderr_text();
}

TEST(DropOption, OneConfigurationServesTwoNodesAtOnce) {
    e2e::FastClock fast_clock;  // the farewell's pauses pass ten times as fast
    e2e::Node bbs;
    // Line 1 names no node: each door is told its own on the command line.
    bbs.write("TAVMER.CNF", "nowhere\r\nLine Test BBS\r\n0\r\n4\r\n3E8\r\n0\r\nLIST\r\n0\r\n1\r\n");
    std::string door_sys = e2e::read_file(bbs.dir() + "/drop/DOOR.SYS");
    std::string record(141, '\0');
    for (const char* node : {"node3", "node4"}) {
        bbs.write(std::string(node) + "/DOOR.SYS", door_sys);
        bbs.write(std::string(node) + "/QELDOS.DAT", record);
    }
    const std::string log = bbs.dir() + "/calls.log";
    SocketCaller three(bbs, {"--drop=" + bbs.dir() + "/node3", "--log=" + log, "--line=fd:3"}, 3);
    SocketCaller four(
        bbs, {"--drop=" + bbs.dir() + "/NODE4/door.sys", "--log=" + log, "--line=fd:3"}, 3);
    const pid_t pids[] = {three.door->pid(), four.door->pid()};
    ASSERT_TRUE(three.until(ANY_KEY_PROMPT)) << three.door->stderr_text();
    ASSERT_TRUE(four.until(ANY_KEY_PROMPT)) << four.door->stderr_text();
    // Both calls go on side by side to their ends.
    for (SocketCaller* caller : {&three, &four})
        caller->send(" ");
    for (SocketCaller* caller : {&three, &four}) {
        ASSERT_TRUE(caller->until(SCREEN_ONE_END));
        ASSERT_TRUE(caller->until(ANY_KEY_PROMPT));
        caller->send("x");
    }
    for (SocketCaller* caller : {&three, &four}) {
        ASSERT_TRUE(caller->until("Your New Time Credit Is: 1 min."));
        EXPECT_EQ(caller->door->wait_exit(DOOR_WAIT), 0) << caller->door->stderr_text();
    }
    // Each node's own credit record was written.
    for (const char* node : {"node3", "node4"})
        EXPECT_EQ(e2e::read_file(bbs.dir() + "/" + node + "/QELDOS.DAT")[103], '\x01') << node;
    std::string text = e2e::read_file(log);
    for (pid_t pid : pids) {
        std::string tag = " pid " + std::to_string(pid) + ": ";
        EXPECT_EQ(e2e::count_of(text, tag), 3) << text;
        EXPECT_NE(text.find(tag + "credit written: 1 minutes"), std::string::npos) << text;
    }
}

TEST(Utf8Host, TheWelcomeArrivesAsUtf8AndTypingIsRead) {
    e2e::FastClock fast_clock;  // the farewell's pauses pass ten times as fast
    e2e::Node node;
    node.write("welcome", "\xC9\xCD\xBB box \xFE\r\n" + std::string(e2e::WELCOME_END));
    SocketCaller caller(node, {"--charset=utf8", "--line=fd:3", "--telnet"}, 3);
    ASSERT_TRUE(caller.until(ANY_KEY_PROMPT)) << caller.door->stderr_text();
    EXPECT_NE(caller.got.find("\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97 box \xE2\x96\xA0\r\n"),
              std::string::npos)
        << caller.got;
    // 0xFF is a no-break space in UTF-8: nothing for telnet to double. (The
    // telnet options the door opens with come before the screen.)
    EXPECT_NE(caller.got.find("marks \xC2\xA0 here"), std::string::npos) << caller.got;
    EXPECT_EQ(caller.got.find('\xFF', caller.got.find("\xE2\x95\x94")), std::string::npos);
    // The euro sign has no CP437 glyph: it is one '?', which the any-key
    // prompt takes (its three raw bytes would not end it).
    caller.send("\xE2\x82\xAC");
    ASSERT_TRUE(caller.until(SCREEN_ONE_END));
    ASSERT_TRUE(caller.until(ANY_KEY_PROMPT));
    caller.send("x");
    ASSERT_TRUE(caller.until("Returning to Line Test BBS."));
    EXPECT_EQ(caller.door->wait_exit(DOOR_WAIT), 0) << caller.door->stderr_text();
}

namespace {

// A FIFO where the log should be neither holds the door in open() nor in
// write(): the log is refused with one warning and the call goes on.
TEST(CallLog, AFifoInPlaceOfTheLogIsRefusedAndTheCallGoesOn) {
    e2e::Node node;
    std::string log = node.dir() + "/calls.log";
    ASSERT_EQ(mkfifo(log.c_str(), 0600), 0);
    SocketCaller caller(node, {"--log=" + log, "--line=fd:3"}, 3);
    ASSERT_TRUE(caller.until(ANY_KEY_PROMPT)) << caller.got;
    EXPECT_TRUE(caller.door->stderr_until("calls.log", DOOR_WAIT)) << caller.door->stderr_text();
    caller.send("x");
    ASSERT_TRUE(caller.until(SCREEN_ONE_END));
    // The host ends the call.
    kill(caller.door->pid(), SIGTERM);
    EXPECT_EQ(caller.door->wait_exit(DOOR_WAIT), 157);
}

}  // namespace
