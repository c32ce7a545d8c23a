// tavmer --nodes and --attach=N end to end: headless doors on socketpair
// lines list themselves in the runtime directory (this test process's
// own, e2e::runtime_dir()), each entry goes on every way out, a killed
// door's is never shown and is removed by the next door, and the sysop
// attaches by node number in a tmux pane.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "e2e/tmux_pane.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using e2e::contains;
using e2e::quoted;
using e2e::wait_for;

constexpr auto STEP = 10000ms;

fs::path registry() {
    return fs::path(e2e::runtime_dir()) / "tavmer";
}

fs::path entry_of(pid_t pid) {
    return registry() / (std::to_string(pid) + ".node");
}

// The door's DOOR.SYS with this node (line 4) and minutes (line 19), its
// main directory (line 33, bbs) holding the lock file that keeps the node.
void set_node(const e2e::Node& node, int number, int minutes = 60) {
    std::string drop = e2e::read_file(node.dir() + "/drop/DOOR.SYS");
    size_t at = drop.find("\r\n8\r\n1\r\n");
    ASSERT_NE(at, std::string::npos);
    drop.replace(at, 8, "\r\n8\r\n" + std::to_string(number) + "\r\n");
    size_t minutes_at = drop.find("\r\n3600\r\n60\r\n");
    ASSERT_NE(minutes_at, std::string::npos);
    drop.replace(minutes_at, 12,
                 "\r\n" + std::to_string(minutes * 60) + "\r\n" + std::to_string(minutes) + "\r\n");
    node.write("drop/DOOR.SYS", drop);
    // A short form's node stands only with the host's lock file there.
    node.write("bbs/DUMMYLOK.DAT", "");
}

// A remote caller's door, headless on a socketpair.
struct Headless {
    e2e::Node node;
    int caller = -1;
    std::unique_ptr<e2e::Door> door;
    std::string got;

    explicit Headless(int number = 1) { set_node(node, number); }
    Headless(const Headless&) = delete;
    Headless& operator=(const Headless&) = delete;
    ~Headless() {
        door.reset();
        if (caller >= 0) close(caller);
    }
    void start() {
        int pair[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
        caller = pair[0];
        door = std::make_unique<e2e::Door>(node, std::vector<std::string>{"--line=fd:3"},
                                           std::vector<e2e::ChildFd>{{3, pair[1]}});
        close(pair[1]);
        ASSERT_TRUE(e2e::read_until(caller, got, e2e::ANY_KEY_PROMPT, STEP)) << got;
        ASSERT_TRUE(wait_for([&] { return fs::exists(entry_of(door->pid())); }))
            << door->stderr_text();
    }
    std::string socket() const { return node.dir() + "/drop/tavmer.sock"; }
};

struct Output {
    int status = -1;
    std::string out;
    std::string err;
};

Output tavmer(const std::vector<std::string>& args) {
    e2e::Node scratch;
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return {};
    Output result;
    {
        e2e::Door door(scratch, args, {{STDOUT_FILENO, out[1]}});
        close(out[1]);
        result.status = door.wait_exit(STEP);
        result.err = door.stderr_text();
    }
    result.out = e2e::read_for(out[0], 100ms);
    close(out[0]);
    return result;
}

// The row of --nodes for a door, empty when there is none.
std::string row_of(const std::string& table, pid_t pid) {
    size_t start = 0;
    while (start < table.size()) {
        size_t end = table.find('\n', start);
        std::string line = table.substr(start, end - start);
        if (contains(line, "  " + std::to_string(pid) + "  ")) return line;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return "";
}

}  // namespace

TEST(NodesE2e, ARunningDoorIsListedAndGoneWhenItEnds) {
    Headless call(3);
    call.start();
    Output nodes = tavmer({"--nodes"});
    EXPECT_EQ(nodes.status, 0) << nodes.out << nodes.err;
    EXPECT_EQ(nodes.out.rfind("NODE  CALLER", 0), 0u) << nodes.out;
    std::string row = row_of(nodes.out, call.door->pid());
    ASSERT_FALSE(row.empty()) << nodes.out;
    EXPECT_EQ(row.rfind("   3  Lin Line", 0), 0u) << row;
    EXPECT_TRUE(contains(row, "  fd:3  ")) << row;
    EXPECT_TRUE(contains(row, "  60  ")) << row;
    EXPECT_TRUE(contains(row, "  " + call.socket())) << row;

    // Private to the door's user, as the socket is.
    struct stat st = {};
    ASSERT_EQ(stat(registry().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(stat(entry_of(call.door->pid()).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    close(call.caller);
    call.caller = -1;
    EXPECT_EQ(call.door->wait_exit(STEP), 157);
    EXPECT_FALSE(fs::exists(entry_of(call.door->pid())));
    nodes = tavmer({"--nodes"});
    EXPECT_EQ(row_of(nodes.out, call.door->pid()), "") << nodes.out;
    // None left: 1. The machine-wide list may still hold other doors that
    // run meanwhile (a host's, another test run's); then it shows them.
    if (nodes.status == 0) {
        EXPECT_EQ(nodes.out.rfind("NODE  CALLER", 0), 0u) << nodes.out;
    } else {
        EXPECT_EQ(nodes.status, 1) << nodes.out << nodes.err;
    }
}

// The host's hang-up, a termination and crash signals all take the entry
// away; SIGKILL cannot, and the next door removes what it left.
TEST(NodesE2e, EveryWayOutTakesTheEntryAndTheNextDoorCleansAKilledOnes) {
    for (int signal_number : {SIGHUP, SIGTERM, SIGSEGV, SIGABRT}) {
        SCOPED_TRACE(strsignal(signal_number));
        Headless call;
        call.start();
        pid_t pid = call.door->pid();
        ASSERT_EQ(kill(pid, signal_number), 0);
        call.door->wait_exit(STEP);
        EXPECT_FALSE(fs::exists(entry_of(pid)));
    }

    Headless killed;
    killed.start();
    pid_t killed_pid = killed.door->pid();
    ASSERT_EQ(kill(killed_pid, SIGKILL), 0);
    killed.door->wait_exit(STEP);
    ASSERT_TRUE(fs::exists(entry_of(killed_pid)));
    // An entry whose pid is a live process of another start: pid reuse.
    std::string reused =
        "pid=" + std::to_string(getpid()) +
        "\nstarted=1\nnode=5\ncaller=Old\nline=x\nsince=0\nallowance=1\nsocket=/x\n";
    {
        int fd = open((registry() / (std::to_string(getpid()) + ".node")).c_str(),
                      O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        e2e::write_all(fd, reused);
        close(fd);
    }
    Output nodes = tavmer({"--nodes"});
    EXPECT_EQ(row_of(nodes.out, killed_pid), "") << nodes.out;
    EXPECT_FALSE(contains(nodes.out, "Old")) << nodes.out;

    Headless next;
    next.start();
    EXPECT_FALSE(fs::exists(entry_of(killed_pid)));
    EXPECT_FALSE(fs::exists(registry() / (std::to_string(getpid()) + ".node")));
    EXPECT_TRUE(fs::exists(entry_of(next.door->pid())));
}

TEST(NodesE2e, AttachByNodeNumberAndTheMinutesTheSysopGives) {
    if (!e2e::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
    Headless call(2);
    call.start();
    std::string code = call.node.dir() + "/attach.code";
    e2e::TmuxPane pane("cd " + quoted(call.node.dir()) + " && XDG_RUNTIME_DIR=" +
                           quoted(e2e::runtime_dir()) + " LC_ALL=C.UTF-8 " + quoted(TAVMER_BINARY) +
                           " --attach=2; echo $? > attach.code; sleep 600",
                       80, 25);
    ASSERT_TRUE(pane.started());
    ASSERT_TRUE(wait_for([&] { return contains(pane.text(), "Welcome to the line test"); }))
        << pane.text();
    // Five minutes more from the attached view: the list says so.
    pane.send_keys("Up");
    EXPECT_TRUE(wait_for([&] {
        return contains(row_of(tavmer({"--nodes"}).out, call.door->pid()), "  65  ");
    })) << tavmer({"--nodes"}).out;
    pane.send_keys("C-]");
    ASSERT_TRUE(wait_for([&] { return !e2e::read_file(code).empty(); })) << pane.text();
    EXPECT_EQ(e2e::read_file(code), "0\n");
}

TEST(NodesE2e, AttachByANodeNumberThatIsNotOneDoor) {
    Output none = tavmer({"--attach=9"});
    EXPECT_EQ(none.status, 1);
    EXPECT_TRUE(contains(none.err, "no door serves a view on node 9 now (tavmer --nodes lists"))
        << none.err;

    Headless one(4);
    one.start();
    Headless two(4);
    two.start();
    Output both = tavmer({"--attach=4"});
    EXPECT_EQ(both.status, 1);
    EXPECT_TRUE(contains(both.err, "node 4 is served by process ")) << both.err;
    EXPECT_TRUE(contains(both.err, std::to_string(one.door->pid()) + " (" + one.socket() + ")"))
        << both.err;
    EXPECT_TRUE(contains(both.err, std::to_string(two.door->pid()) + " (" + two.socket() + ")"))
        << both.err;
    EXPECT_TRUE(contains(both.err, "attach by the socket's path")) << both.err;
}
