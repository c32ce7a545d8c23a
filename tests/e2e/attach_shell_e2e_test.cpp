// The attached sysop who goes away while the F5 shell runs: the connection
// lost, or Ctrl-] typed. The shell and what runs in it are hung up as a
// closing terminal would hang them up, and the door goes back to the call
// and does what the line says: ends when the caller has gone meanwhile,
// greets him when he is still there.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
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
constexpr int LOST_CARRIER = 157;

bool process_alive(pid_t pid) {
    std::string stat = e2e::read_file("/proc/" + std::to_string(pid) + "/stat");
    size_t name_end = stat.rfind(')');
    return name_end != std::string::npos && name_end + 2 < stat.size() && stat[name_end + 2] != 'Z';
}

// A headless door on a socketpair with /bin/sh as the shell and a log,
// and tavmer --attach in a tmux pane.
class AttachedShell : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!e2e::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
        const char* shell = getenv("SHELL");
        std::string saved = shell ? shell : "";
        setenv("SHELL", "/bin/sh", 1);
        int pair[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
        caller = pair[0];
        door = std::make_unique<e2e::Door>(
            node, std::vector<std::string>{"--line=fd:3", "--log=calls.log"},
            std::vector<e2e::ChildFd>{{3, pair[1]}});
        close(pair[1]);
        if (saved.empty())
            unsetenv("SHELL");
        else
            setenv("SHELL", saved.c_str(), 1);
        ASSERT_TRUE(wait_for([&] { return fs::exists(path("drop/tavmer.sock")); }));
        ASSERT_TRUE(caller_sees(e2e::ANY_KEY_PROMPT));
        view = std::make_unique<e2e::TmuxPane>(
            "cd " + quoted(node.dir()) +
                " && LC_ALL=C.UTF-8 sh -c 'echo $$ > view.pid; exec \"$0\" "
                "--attach=drop' " +
                quoted(TAVMER_BINARY) + "; echo $? > view.code; sleep 600",
            80, 25);
        ASSERT_TRUE(view->started());
        ASSERT_TRUE(wait_for([&] { return contains(view->text(), "Welcome to the line test"); }))
            << view->text();
    }
    void TearDown() override {
        view.reset();
        door.reset();
        if (caller >= 0) close(caller);
    }

    std::string path(const std::string& name) const { return node.dir() + "/" + name; }
    std::string read(const std::string& name) const { return e2e::read_file(path(name)); }
    bool has_text(const std::string& name) const { return !read(name).empty(); }
    bool caller_sees(const std::string& text) { return e2e::read_until(caller, got, text, STEP); }

    // F5 on the view, then a job in front that would run for minutes.
    pid_t shell_with_a_job() {
        view->send_keys("F5");
        EXPECT_TRUE(caller_sees("Has Exited To Dos, Please Wait ...")) << got;
        view->type_line("sh -c 'echo $$ > job.pid; exec sleep 300'");
        EXPECT_TRUE(wait_for([&] { return has_text("job.pid"); })) << view->text();
        return has_text("job.pid") ? pid_t(std::stol(read("job.pid"))) : -1;
    }

    e2e::Node node;
    int caller = -1;
    std::unique_ptr<e2e::Door> door;
    std::unique_ptr<e2e::TmuxPane> view;
    std::string got;
};

// The caller hangs up, then the sysop's connection is lost: the node was
// held until someone attached again. Now the shell is hung up and the door
// finds the caller gone.
TEST_F(AttachedShell, TheSysopLostWhileTheCallerIsGoneEndsTheShellAndTheCall) {
    pid_t job = shell_with_a_job();
    ASSERT_GT(job, 0);
    close(caller);
    caller = -1;
    ASSERT_TRUE(has_text("view.pid"));
    ASSERT_EQ(kill(pid_t(std::stol(read("view.pid"))), SIGKILL), 0);
    EXPECT_EQ(door->wait_exit(5s), LOST_CARRIER) << door->stderr_text();
    EXPECT_TRUE(wait_for([&] { return !process_alive(job); }, 5s))
        << "the job in the shell outlived the sysop";
    std::string log = read("calls.log");
    EXPECT_TRUE(contains(log, "shell hung up: the attached sysop went away, back to the call"))
        << log;
    EXPECT_TRUE(contains(log, "shell ended")) << log;
    EXPECT_TRUE(contains(log, "end: carrier lost, errorlevel 157")) << log;
}

// Ctrl-] in the shell detaches the sysop, and so hangs the shell up: the
// caller, still there, is greeted and the call goes on.
TEST_F(AttachedShell, DetachingInTheShellHangsItUpAndTheCallGoesOn) {
    pid_t job = shell_with_a_job();
    ASSERT_GT(job, 0);
    view->send_keys("C-]");
    EXPECT_TRUE(wait_for([&] { return has_text("view.code"); })) << view->text();
    EXPECT_EQ(read("view.code"), "0\n");
    EXPECT_TRUE(caller_sees("I'm Back!")) << got;
    EXPECT_TRUE(wait_for([&] { return !process_alive(job); }, 5s))
        << "the job in the shell outlived the sysop";
    // The prompt the shell interrupted ends as Enter: the list's screen comes.
    EXPECT_TRUE(caller_sees(e2e::SCREEN_ONE_START))
        << got.substr(got.size() > 400 ? got.size() - 400 : 0);
    EXPECT_TRUE(contains(read("calls.log"), "shell hung up: the attached sysop went away"))
        << read("calls.log");
}

}  // namespace
