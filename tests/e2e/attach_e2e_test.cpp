// The sysop attached to a headless door end to end: the real door on a
// socketpair line with no terminal, and tavmer --attach in a tmux pane as
// the sysop's terminal; the socket's keeping and its checks; a stopped
// attached view that must not slow the caller.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "e2e/curses_maps.h"
#include "e2e/e2e_support.h"
#include "e2e/tmux_pane.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using e2e::contains;
using e2e::quoted;
using e2e::wait_for;
using Pane = e2e::TmuxPane;
using clock_type = std::chrono::steady_clock;

constexpr auto STEP = 10000ms;
constexpr int BAR_TOP = 23;
constexpr int BAR_BOTTOM = 24;
// About 5 MB: long enough that a stopped view's socket fills and frames
// are dropped.
constexpr int BIG_SCREEN_LINES = 64000;

// A remote caller's node whose door runs headless on a socketpair.
struct HeadlessCall {
    e2e::Node node;
    int caller = -1;
    std::unique_ptr<e2e::Door> door;
    std::string got;

    HeadlessCall() = default;
    HeadlessCall(const HeadlessCall&) = delete;
    HeadlessCall& operator=(const HeadlessCall&) = delete;
    ~HeadlessCall() {
        door.reset();
        if (caller >= 0) close(caller);
    }

    // run_as: the door's user id when the test runs as root.
    void start(int run_as = -1) {
        int pair[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
        caller = pair[0];
        door =
            std::make_unique<e2e::Door>(node, std::vector<std::string>{"--line=fd:3"},
                                        std::vector<e2e::ChildFd>{{3, pair[1]}}, nullptr, run_as);
        close(pair[1]);
        ASSERT_TRUE(wait_for([&] { return serving(); })) << door->stderr_text();
    }
    fs::path socket() const { return fs::path(node.dir()) / "drop" / "tavmer.sock"; }
    bool serving() const { return fs::exists(socket()); }
    bool caller_sees(const std::string& text) { return e2e::read_until(caller, got, text, STEP); }
    // The pane's command: the attach client, its pid and exit code kept
    // under name in the node, then a pause so the pane stays.
    std::string attach_command(const std::string& name, const std::string& env = "") const {
        std::string dir = quoted(node.dir());
        return "cd " + dir + " && " + env + " LC_ALL=C.UTF-8 sh -c 'echo $$ > " + name +
               ".pid; exec \"$0\" --attach=drop' " + quoted(TAVMER_BINARY) + "; echo $? > " + name +
               ".code; sleep 600";
    }
    std::string read(const std::string& name) const {
        return e2e::read_file(fs::path(node.dir()) / name);
    }
    bool has_text(const std::string& name) const {
        return fs::exists(fs::path(node.dir()) / name) && !read(name).empty();
    }
    bool attached_view_shows_welcome(const Pane& pane) const {
        return contains(pane.text(), "Welcome to the line test") &&
               contains(pane.row(BAR_TOP), "Lin Line");
    }
};

// The users the tests run doors and views as, besides root.
constexpr int NOBODY = 65534;
constexpr int DAEMON = 1;

// The node handed to another user, its directories open to everyone for
// search, so that any user can find the socket (and be refused there).
void hand_node_to(const e2e::Node& node, int user) {
    fs::path top(node.dir());
    ASSERT_EQ(chown(top.c_str(), uid_t(user), gid_t(user)), 0);
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(top))
        ASSERT_EQ(lchown(entry.path().c_str(), uid_t(user), gid_t(user)), 0);
    ASSERT_EQ(chmod(top.c_str(), 0755), 0);
    ASSERT_EQ(chmod((top / "drop").c_str(), 0755), 0);
}

// A pane running tavmer --attach as another user, its exit code kept in
// the node as name.code.
std::string attach_as_command(const e2e::Node& node, const std::string& user,
                              const fs::path& socket, const std::string& name) {
    return "cd " + quoted(node.dir()) + " && runuser -u " + user + " -- " + quoted(TAVMER_BINARY) +
           " --attach=" + quoted(socket) + "; echo $? > " + name + ".code; sleep 600";
}

class AttachE2e : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!e2e::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
    }
};

// Connects as whoever runs it and reads the door's first answer.
std::string first_answer(const fs::path& path) {
    int fd = socket(AF_UNIX, SOCK_SEQPACKET, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    std::string answer;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        char buffer[8192];
        timeval limit = {5, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        ssize_t got = recv(fd, buffer, sizeof buffer, 0);
        if (got > 0) answer.assign(buffer, size_t(got));
    }
    close(fd);
    return answer;
}

TEST_F(AttachE2e, SysopAttachesDetachesComesBackChatsAndEndsTheCall) {
    HeadlessCall call;
    // Eight minutes left: five more and ten less leave three, a warning;
    // without the five more the time would be up.
    std::string drop = call.read("drop/DOOR.SYS");
    size_t minutes = drop.find("\r\n3600\r\n60\r\n");
    ASSERT_NE(minutes, std::string::npos);
    drop.replace(minutes, 12, "\r\n480\r\n8\r\n");
    call.node.write("drop/DOOR.SYS", drop);
    call.start();
    ASSERT_TRUE(call.caller_sees(e2e::ANY_KEY_PROMPT));
    struct stat socket_stat = {};
    ASSERT_EQ(stat(call.socket().c_str(), &socket_stat), 0);
    EXPECT_EQ(socket_stat.st_mode & 0777, 0600u);

    {
        Pane first(call.attach_command("first"), 80, 25);
        ASSERT_TRUE(first.started());
        ASSERT_TRUE(wait_for([&] { return call.attached_view_shows_welcome(first); }))
            << first.text();
        // The hint is over the top row, never the bar's: End changes the
        // bar while it shows, and the bar's rows are the bar's alone.
        EXPECT_TRUE(contains(first.row(0), "Ctrl-] detaches")) << first.text();
        EXPECT_TRUE(contains(first.row(BAR_BOTTOM), "[End]=Keys")) << first.text();
        first.send_keys("End");
        EXPECT_TRUE(wait_for([&] {
            return contains(first.row(BAR_BOTTOM), "[CF10] = Answer Page");
        })) << first.text();
        EXPECT_FALSE(contains(first.row(BAR_BOTTOM), "detaches")) << first.text();
        EXPECT_TRUE(contains(first.row(0), "Ctrl-] detaches")) << first.text();
        first.send_keys("Home");
        // Gone after its five seconds, the text under it drawn again.
        EXPECT_TRUE(wait_for([&] { return !contains(first.text(), "detaches"); }, 8000ms))
            << first.text();
        EXPECT_TRUE(contains(first.row(BAR_BOTTOM), "[End]=Keys")) << first.text();
        first.send_keys("Up Down Down");
        EXPECT_TRUE(call.caller_sees("You Have Less Than 5 Minutes Left!")) << call.got;
        EXPECT_FALSE(contains(call.got, "Expired")) << call.got;
        EXPECT_TRUE(wait_for([&] { return contains(first.text(), "Less Than 5 Minutes"); }))
            << first.text();

        first.send_keys("C-]");
        ASSERT_TRUE(wait_for([&] { return call.has_text("first.code"); })) << first.text();
        EXPECT_EQ(call.read("first.code"), "0\n");
        EXPECT_TRUE(contains(first.text(), "detached; the door goes on")) << first.text();
    }
    EXPECT_TRUE(call.serving());

    Pane again(call.attach_command("again"), 80, 25);
    ASSERT_TRUE(again.started());
    ASSERT_TRUE(wait_for([&] { return call.attached_view_shows_welcome(again); })) << again.text();
    again.send_keys("F10");
    EXPECT_TRUE(call.caller_sees("Hi, This Is Sam")) << call.got;
    again.send_keys("-l 'hello caller'");
    EXPECT_TRUE(call.caller_sees("hello caller")) << call.got;

    again.send_keys("F8");
    EXPECT_TRUE(call.caller_sees("Returning You To The BBS")) << call.got;
    EXPECT_EQ(call.door->wait_exit(STEP), 0);
    ASSERT_TRUE(wait_for([&] { return call.has_text("again.code"); })) << again.text();
    EXPECT_EQ(call.read("again.code"), "0\n");
    EXPECT_TRUE(contains(again.text(),
                         "the call has ended: the caller went back to the BBS "
                         "(errorlevel 0)"))
        << again.text();
    EXPECT_FALSE(call.serving());
}

// F5 from the attached view runs the shell on the door's side: the
// attached sysop types into it, sees its output, and comes back.
TEST_F(AttachE2e, TheAttachedSysopWorksInTheDoorsShell) {
    HeadlessCall call;
    const char* shell = getenv("SHELL");
    std::string saved = shell ? shell : "";
    setenv("SHELL", "/bin/sh", 1);
    call.start();
    if (saved.empty())
        unsetenv("SHELL");
    else
        setenv("SHELL", saved.c_str(), 1);
    ASSERT_TRUE(call.caller_sees(e2e::ANY_KEY_PROMPT));
    Pane view(call.attach_command("view"), 80, 25);
    ASSERT_TRUE(wait_for([&] { return call.attached_view_shows_welcome(view); })) << view.text();

    view.send_keys("F5");
    EXPECT_TRUE(call.caller_sees("Has Exited To Dos, Please Wait ...")) << call.got;
    view.type_line("echo attached-$((6*7))");
    EXPECT_TRUE(wait_for([&] { return contains(view.text(), "attached-42"); })) << view.text();
    // The pty has the rows the attached sysop's terminal shows, and
    // follows it: 23 at 80x25, 22 at 80x24.
    view.type_line("echo size-$(stty size | tr ' ' x)");
    EXPECT_TRUE(wait_for([&] { return contains(view.text(), "size-23x80"); })) << view.text();
    view.resize(80, 24);
    ASSERT_TRUE(wait_for([&] { return contains(view.row(23), "[End]=Keys"); })) << view.text();
    view.type_line("echo size-$(stty size | tr ' ' x)");
    EXPECT_TRUE(wait_for([&] { return contains(view.text(), "size-22x80"); })) << view.text();
    view.type_line("exit");
    EXPECT_TRUE(call.caller_sees("I'm Back!")) << call.got;
    EXPECT_FALSE(contains(call.got, "attached-42")) << call.got;
    // The prompt ended as Enter: the next screen follows on the view too.
    EXPECT_TRUE(wait_for([&] { return contains(view.text(), "the quick brown fox"); }))
        << view.text();
}

// One sysop at a time: the second is told who holds the view and ends
// with a code of its own.
TEST_F(AttachE2e, ASecondSysopIsToldWhoHoldsTheView) {
    HeadlessCall call;
    call.start();
    Pane first(call.attach_command("first"), 80, 25);
    ASSERT_TRUE(wait_for([&] { return call.attached_view_shows_welcome(first); })) << first.text();
    Pane second(call.attach_command("second"), 80, 25);
    ASSERT_TRUE(wait_for([&] { return call.has_text("second.code"); })) << second.text();
    EXPECT_EQ(call.read("second.code"), "3\n");
    std::string held = "is held by process " + call.read("first.pid");
    held.pop_back();  // the line end
    EXPECT_TRUE(contains(second.text(), held)) << second.text();
    EXPECT_TRUE(call.attached_view_shows_welcome(first)) << first.text();
}

// Only the door's user may attach: the socket is the user's alone, and a
// peer of another user id that gets through anyway is refused by its
// credentials. Run as root, the test opens the socket's mode to try.
TEST_F(AttachE2e, APeerOfAnotherUserIsRefused) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
    HeadlessCall call;
    call.start();
    ASSERT_EQ(chmod(call.socket().c_str(), 0666), 0);
    ASSERT_EQ(chmod(call.node.dir().c_str(), 0755), 0);
    ASSERT_EQ(chmod((fs::path(call.node.dir()) / "drop").c_str(), 0755), 0);
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    pid_t other = fork();
    if (other == 0) {
        close(report[0]);
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
        std::string answer = first_answer(call.socket());
        ssize_t written = write(report[1], answer.data(), answer.size());
        _exit(written < 0 ? 3 : 0);
    }
    close(report[1]);
    std::string answer = e2e::read_for(report[0], 2000ms);
    close(report[0]);
    int status = 0;
    waitpid(other, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(answer,
              "Xrefused: this door runs as root; attach as that user or as root: "
              "runuser -u root -- tavmer --attach=" +
                  call.socket().string());
    // The door's own user still gets the view.
    EXPECT_EQ(first_answer(call.socket()).substr(0, 1), "F");
}

// The other way round: a socket at the path served by another user's
// process gets none of the sysop's keys; the client (not root) will not
// attach, and says whose socket it is and how to attach as them.
TEST_F(AttachE2e, TheClientAttachesOnlyToADoorOfItsOwnUser) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to serve as another user";
    e2e::Node node;
    fs::path drop = fs::path(node.dir()) / "drop";
    ASSERT_EQ(chmod(drop.c_str(), 0777), 0);
    ASSERT_EQ(chmod(node.dir().c_str(), 0755), 0);
    fs::path path = drop / "tavmer.sock";
    pid_t other = fork();
    if (other == 0) {
        if (setgid(NOBODY) != 0 || setuid(NOBODY) != 0) _exit(2);
        int fd = socket(AF_UNIX, SOCK_SEQPACKET, 0);
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) _exit(3);
        chmod(path.c_str(), 0666);  // anyone may connect: the client's own check must hold
        listen(fd, 1);
        sleep(20);  // ended by the test
        _exit(0);
    }
    ASSERT_TRUE(wait_for([&] {
        struct stat found = {};
        return stat(path.c_str(), &found) == 0 && (found.st_mode & 0777) == 0666;
    }));
    // Wide, so that the one long line of the refusal stays whole.
    Pane pane(attach_as_command(node, "daemon", path, "attach"), 250, 25);
    fs::path code = fs::path(node.dir()) / "attach.code";
    EXPECT_TRUE(wait_for([&] { return fs::exists(code) && !e2e::read_file(code).empty(); }))
        << pane.text();
    EXPECT_EQ(e2e::read_file(code), "3\n");
    std::string text = pane.text();
    EXPECT_TRUE(contains(text, "not served by a door of yours but by user nobody")) << text;
    EXPECT_TRUE(contains(text, "runuser -u nobody -- tavmer --attach=")) << text;
    kill(other, SIGKILL);
    waitpid(other, nullptr, 0);
}

// The sysop as root watches a door of another user; a third user, who
// cannot even connect to the door's socket, is told whose door it is and
// the command that attaches as that user.
TEST_F(AttachE2e, RootAttachesToADoorOfAnotherUserAndOthersAreToldWhoseItIs) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run the door as another user";
    HeadlessCall call;
    hand_node_to(call.node, NOBODY);
    call.start(NOBODY);
    ASSERT_TRUE(call.caller_sees(e2e::ANY_KEY_PROMPT)) << call.door->stderr_text();
    struct stat socket_stat = {};
    ASSERT_EQ(stat(call.socket().c_str(), &socket_stat), 0);
    ASSERT_EQ(socket_stat.st_uid, uid_t(NOBODY));

    {
        // Wide, so that the one long line of the refusal stays whole.
        Pane other(attach_as_command(call.node, "daemon", call.socket(), "other"), 250, 25);
        ASSERT_TRUE(wait_for([&] { return call.has_text("other.code"); })) << other.text();
        EXPECT_EQ(call.read("other.code"), "3\n");
        std::string text = other.text();
        EXPECT_TRUE(contains(text, "tavmer: the door at " + call.socket().string() +
                                       " runs as nobody; attach as that user: runuser -u nobody "
                                       "-- tavmer --attach=" +
                                       call.socket().string()))
            << text;
    }

    Pane root(call.attach_command("root"), 80, 25);
    ASSERT_TRUE(wait_for([&] { return call.attached_view_shows_welcome(root); })) << root.text();
    // Root's keys reach the door: End shows the sysop's keys on the bar.
    root.send_keys("End");
    EXPECT_TRUE(wait_for([&] { return contains(root.row(BAR_BOTTOM), "[Home] = User Info"); }))
        << root.text();
}

// A headless door never loads curses, not even while a sysop is attached:
// the attach client draws the view, and it is the one that maps ncursesw.
TEST_F(AttachE2e, AHeadlessDoorMapsNoCursesAndTheAttachedViewDoes) {
    HeadlessCall call;
    call.start();
    ASSERT_TRUE(call.caller_sees(e2e::ANY_KEY_PROMPT));
    pid_t door = call.door->pid();
    ASSERT_TRUE(e2e::maps_readable(door));
    EXPECT_FALSE(e2e::maps_curses(door));

    Pane sysop(call.attach_command("sysop"), 80, 25);
    ASSERT_TRUE(sysop.started());
    ASSERT_TRUE(wait_for([&] { return call.attached_view_shows_welcome(sysop); })) << sysop.text();
    pid_t client = pid_t(std::stol(call.read("sysop.pid")));
    EXPECT_TRUE(e2e::maps_curses(client));
    EXPECT_FALSE(e2e::maps_curses(door));
}

// Where curses cannot be loaded, --attach says why and fails; the door
// goes on serving its caller.
TEST_F(AttachE2e, WithoutCursesAttachSaysWhyAndFails) {
    HeadlessCall call;
    call.start();
    ASSERT_TRUE(call.caller_sees(e2e::ANY_KEY_PROMPT));
    for (const char* stand_in : {"", TAVMER_BIND_SWAP}) {
        e2e::NoCurses no_curses(stand_in);
        Pane sysop(call.attach_command("sysop", no_curses.environment()), 200, 25);
        ASSERT_TRUE(sysop.started());
        ASSERT_TRUE(wait_for([&] { return call.has_text("sysop.code"); })) << sysop.text();
        EXPECT_EQ(call.read("sysop.code"), "1\n") << sysop.text();
        EXPECT_TRUE(contains(sysop.text(), "the curses library, which cannot be loaded"))
            << sysop.text();
        EXPECT_TRUE(contains(sysop.text(), "libncursesw.so.6")) << sysop.text();
        fs::remove(fs::path(call.node.dir()) / "sysop.code");
    }
    e2e::write_all(call.caller, " ");
    EXPECT_TRUE(call.caller_sees(e2e::SCREEN_ONE_START)) << call.got;
}

// The socket goes with the door however it ends, and one left by a door
// that died is replaced by the next.
TEST_F(AttachE2e, TheSocketGoesWithTheDoorAndAStaleOneIsReplaced) {
    for (int signal_number : {SIGTERM, SIGHUP}) {
        HeadlessCall call;
        // A stale socket: bound, never listened on, its door gone.
        fs::create_directories(call.socket().parent_path());
        int stale = socket(AF_UNIX, SOCK_SEQPACKET, 0);
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, call.socket().c_str(), sizeof address.sun_path - 1);
        ASSERT_EQ(bind(stale, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        close(stale);
        call.start();
        ASSERT_TRUE(call.caller_sees(e2e::ANY_KEY_PROMPT));
        EXPECT_EQ(first_answer(call.socket()).substr(0, 1), "F") << call.door->stderr_text();

        ASSERT_EQ(kill(call.door->pid(), signal_number), 0);
        EXPECT_EQ(call.door->wait_exit(STEP), 157) << strsignal(signal_number);
        EXPECT_FALSE(call.serving()) << strsignal(signal_number);
    }
}

// A stopped attached view (Ctrl-Z, SIGSTOP) while a large screen goes
// out: the caller gets every byte, no slower than with no view attached.
TEST_F(AttachE2e, AStoppedViewDoesNotSlowTheCaller) {
    std::string big = "{Big screen\r\n";
    for (int i = 0; i < BIG_SCREEN_LINES; ++i)
        // Every cell differs from the row before, so each frame is a big one.
        big += std::string(1, char('A' + i % 26)) + std::string(1, char('a' + i % 26)) +
               std::to_string(i % 10) + " of the big screen, changing every line" +
               std::string(34, char('!' + i % 64)) + "\r\n";
    big += "End of the big screen\r\n";

    auto receive = [&](bool attached) {
        HeadlessCall call;
        call.node.write("screen1", big);
        call.start();
        EXPECT_TRUE(call.caller_sees(e2e::ANY_KEY_PROMPT));
        std::unique_ptr<Pane> pane;
        pid_t view = -1;
        if (attached) {
            pane = std::make_unique<Pane>(call.attach_command("view"), 80, 25);
            EXPECT_TRUE(wait_for([&] { return call.attached_view_shows_welcome(*pane); }))
                << pane->text();
            view = pid_t(std::stol(call.read("view.pid")));
            EXPECT_EQ(kill(view, SIGSTOP), 0);
        }
        auto started = clock_type::now();
        e2e::write_all(call.caller, " ");
        bool whole = call.caller_sees("End of the big screen\r\n");
        auto took = clock_type::now() - started;
        EXPECT_TRUE(whole);
        EXPECT_EQ(e2e::count_of(call.got, " of the big screen, changing every line"),
                  BIG_SCREEN_LINES);
        if (view > 0) {
            // Going on, the view catches up whole with the frames it missed.
            kill(view, SIGCONT);
            EXPECT_TRUE(wait_for([&] {
                return contains(pane->text(), "End of the big screen") &&
                       contains(pane->text(), "Press [Any Key]");
            })) << pane->text();
        }
        return std::chrono::duration<double>(took).count();
    };
    double alone = receive(false);
    double with_stopped_view = receive(true);
    EXPECT_LT(with_stopped_view, alone * 1.5 + 0.5)
        << "alone " << alone << " s, with a stopped view " << with_stopped_view << " s";
}

}  // namespace
