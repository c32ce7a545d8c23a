// The sysop's shell end to end: the real door in local mode with a tmux
// pane as the sysop's terminal, F5 pressed, a real /bin/sh worked in, and
// the door seen coming back; and a host that hangs up on the door while
// the sysop is still in the shell.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/e2e_support.h"
#include "e2e/tmux_pane.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using e2e::contains;
using e2e::quoted;
using e2e::wait_for;
using Pane = e2e::TmuxPane;

// The pane shows rows without their trailing blanks.
constexpr const char* PROMPT = "tavsh>";
constexpr int TEXT_ROWS = 23;
constexpr const char* AFTER_SCREEN = "The screen after        the shell";
constexpr int BAR_TOP = 23;
constexpr int BAR_BOTTOM = 24;

// A zombie counts as gone: nobody may be left to reap it in a container.
bool process_alive(pid_t pid) {
    std::string stat = e2e::read_file("/proc/" + std::to_string(pid) + "/stat");
    size_t name_end = stat.rfind(')');
    return name_end != std::string::npos && name_end + 2 < stat.size() && stat[name_end + 2] != 'Z';
}

// Rows 0 to 22, where the call's text and the shell live.
std::string text_area(const Pane& pane) {
    std::string all;
    auto shown = pane.rows();
    for (int r = 0; r < TEXT_ROWS; ++r)
        all += shown[size_t(r)] + "\n";
    return all;
}

// A local caller's node, with a shell start-up file that sets a prompt
// the test can find.
class ShellNode {
  public:
    ShellNode() : node_("COM0:") {
        node_.write("shellrc", std::string("PS1='") + PROMPT + " '\n");
        // A short next screen, so that what came before it stays in sight.
        // Its tab shows whether the door's tab stops came back.
        node_.write("after", "The screen after\tthe shell\r\n");
        node_.write("LIST", "after 9\r\n");
    }
    fs::path path(const std::string& name) const { return fs::path(node_.dir()) / name; }
    bool has(const std::string& name) const { return fs::exists(path(name)); }
    std::string read(const std::string& name) const { return e2e::read_file(path(name)); }

    // The pane's command: the door with /bin/sh as the user's shell, then
    // its exit code where the test can read it, then a pause so the pane
    // stays until the test is done with it. The door inherits descriptor 7
    // open, as it may inherit the caller's line from a BBS.
    std::string door_command() const {
        std::string dir = quoted(node_.dir());
        return "cd " + dir + " && SHELL=/bin/sh HOME=" + dir +
               " ENV=" + quoted(path("shellrc").string()) +
               " LC_ALL=C.UTF-8 sh -c 'exec 7</dev/null; echo $$ > door.pid; exec \"$0\"' " +
               quoted(TAVMER_BINARY) + "; echo $? > exit.code; sleep 600";
    }

  private:
    e2e::Node node_;
};

class ShellE2e : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!e2e::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
        ASSERT_TRUE(pane_.started());
        ASSERT_TRUE(wait_for([&] { return contains(pane_.text(), "Press [Any Key]"); }))
            << pane_.text();
        bar_top_ = pane_.row(BAR_TOP);
        bar_bottom_ = pane_.row(BAR_BOTTOM);
        ASSERT_TRUE(contains(bar_bottom_, "[End]=Keys")) << pane_.text();
    }

    // F5 at the any-key prompt: the door says goodbye and the shell prompts.
    void enter_shell() {
        pane_.send_keys("F5");
        ASSERT_TRUE(wait_for([&] { return contains(text_area(pane_), PROMPT); })) << pane_.text();
        EXPECT_TRUE(contains(text_area(pane_), "Sam Has Exited To Dos, Please Wait ..."))
            << pane_.text();
    }

    void expect_bar_untouched() {
        EXPECT_EQ(pane_.row(BAR_TOP), bar_top_) << pane_.text();
        EXPECT_EQ(pane_.row(BAR_BOTTOM), bar_bottom_) << pane_.text();
    }

    ShellNode node_;
    Pane pane_{node_.door_command(), 80, 25};
    std::string bar_top_, bar_bottom_;
};

TEST_F(ShellE2e, SysopWorksInTheShellAndTheDoorComesBack) {
    enter_shell();

    // The shell sees a pcansi terminal of the text area's size and none of
    // the door's descriptors, its output scrolls rows 0 to 22 only, and the
    // bar stays as it was.
    pane_.type_line(
        "echo \"term=$TERM size=$(stty size)\"; seq 1 40; cd /; [ -e /proc/$$/fd/7 ]; "
        "echo hello-from-$((6*7))-fd7-$?");
    ASSERT_TRUE(wait_for([&] { return contains(text_area(pane_), "hello-from-42-fd7-1"); }))
        << pane_.text();
    EXPECT_TRUE(wait_for([&] { return contains(pane_.row(TEXT_ROWS - 1), PROMPT); }))
        << pane_.text();
    expect_bar_untouched();
    pane_.type_line("clear; echo \"term=$TERM size=$(stty size)\"");
    ASSERT_TRUE(wait_for([&] { return contains(pane_.row(0), "term=pcansi size=23 80"); }))
        << pane_.text();

    // UTF-8 text becomes its CP437 glyph (an arrow that is ESC on the PC
    // cannot be shown), bytes that are not UTF-8 are CP437 already, and in
    // the alternate set even bytes that would make UTF-8 stay CP437.
    pane_.type_line(
        "printf 'utf8=\\342\\225\\224\\342\\206\\220 raw=\\311\\315 "
        "acs=\\033[12m\\304\\277\\033[10m\\304\\277 end\\n'");
    EXPECT_TRUE(wait_for([&] {
        return contains(text_area(pane_), "utf8=\u2554? raw=\u2554\u2550 acs=\u2500\u2510? end");
    })) << pane_.text();

    // The sysop's keys reach the shell's programs as typed, and the cursor
    // keys in the form a pcansi program knows.
    pane_.type_line("od -c");
    pane_.send_keys("Up a Enter C-d");
    EXPECT_TRUE(wait_for([&] { return contains(text_area(pane_), "033   [   A   a  \\n"); }))
        << pane_.text();

    // Back in the door: its directory is its own again (the next screen is
    // found), the bar shows page 0 and the any-key prompt ended as Enter.
    pane_.type_line("exit");
    ASSERT_TRUE(wait_for([&] { return contains(text_area(pane_), "I'm Back!"); })) << pane_.text();
    EXPECT_TRUE(wait_for([&] { return contains(text_area(pane_), AFTER_SCREEN); })) << pane_.text();
    EXPECT_FALSE(contains(text_area(pane_), PROMPT)) << pane_.text();
    EXPECT_TRUE(contains(pane_.row(BAR_TOP), "(Local) Lin Line")) << pane_.text();
    EXPECT_TRUE(contains(pane_.row(BAR_BOTTOM), "[End]=Keys")) << pane_.text();

    pane_.send_keys("F8");
    ASSERT_TRUE(wait_for([&] {
        return node_.has("exit.code") && !node_.read("exit.code").empty();
    })) << pane_.text();
    EXPECT_EQ(node_.read("exit.code"), "0\n");
}

// Keys typed in one burst with F5, here during a chat, are the shell's:
// the command runs there and nothing of it reaches the chat afterwards.
// What the shell's programs did to the console (the tab stops cleared)
// is undone for the door.
TEST_F(ShellE2e, KeysTypedWithF5GoToTheShellAndItsSettingsDoNotStay) {
    pane_.send_keys("F10");
    ASSERT_TRUE(wait_for([&] { return contains(text_area(pane_), "Hi, This Is Sam"); }))
        << pane_.text();
    pane_.send_keys("F5 'echo TYPED' Enter");
    // The pty echoes the keys as they come, before the first prompt; the
    // command's output follows that prompt.
    ASSERT_TRUE(wait_for([&] {
        return contains(text_area(pane_), std::string(PROMPT) + " TYPED\n");
    })) << pane_.text();
    pane_.type_line("printf '\\033[3g'; exit");
    ASSERT_TRUE(wait_for([&] { return contains(text_area(pane_), "I'm Back!"); })) << pane_.text();
    std::string chat = text_area(pane_);
    chat = chat.substr(chat.find("I'm Back!"));
    EXPECT_FALSE(contains(chat, "TYPED")) << pane_.text();

    pane_.send_keys("Escape");
    EXPECT_TRUE(wait_for([&] { return contains(text_area(pane_), AFTER_SCREEN); })) << pane_.text();
    pane_.send_keys("F8");
    EXPECT_TRUE(wait_for([&] { return node_.has("exit.code"); })) << pane_.text();
}

// The shell does not read keys through the view, yet the view follows the
// terminal's size while it runs: both bar rows stay in sight.
TEST_F(ShellE2e, AResizeInTheShellRedrawsTheBar) {
    enter_shell();
    pane_.resize(80, 24);
    EXPECT_TRUE(wait_for([&] { return contains(pane_.row(23), "[End]=Keys"); })) << pane_.text();
    EXPECT_TRUE(contains(pane_.row(22), "(Local) Lin Line")) << pane_.text();
    pane_.resize(80, 25);
    EXPECT_TRUE(wait_for([&] { return contains(pane_.row(BAR_BOTTOM), "[End]=Keys"); }))
        << pane_.text();
    expect_bar_untouched();
    pane_.type_line("exit");
    EXPECT_TRUE(wait_for([&] { return contains(text_area(pane_), "I'm Back!"); })) << pane_.text();
}

// The pty has the rows the terminal shows: a resize in the shell reaches
// its programs (stty size), and the console scrolls at the pty's last row,
// so the bar rows stay the bar's.
TEST_F(ShellE2e, ThePtyFollowsTheTerminalsRows) {
    enter_shell();
    pane_.type_line("clear; stty size");
    ASSERT_TRUE(wait_for([&] { return contains(pane_.row(0), "23 80"); })) << pane_.text();
    pane_.resize(80, 24);
    ASSERT_TRUE(wait_for([&] { return contains(pane_.row(23), "[End]=Keys"); })) << pane_.text();
    pane_.type_line("echo size-$(stty size | tr ' ' x)");
    EXPECT_TRUE(wait_for([&] { return contains(pane_.text(), "size-22x80"); })) << pane_.text();
    pane_.type_line("seq 1 40");
    EXPECT_TRUE(wait_for([&] { return contains(pane_.row(20), "40"); })) << pane_.text();
    EXPECT_TRUE(wait_for([&] { return contains(pane_.row(21), PROMPT); })) << pane_.text();
    EXPECT_TRUE(contains(pane_.row(22), "(Local) Lin Line")) << pane_.text();
    EXPECT_TRUE(contains(pane_.row(23), "[End]=Keys")) << pane_.text();
    pane_.resize(80, 25);
    ASSERT_TRUE(wait_for([&] { return contains(pane_.row(BAR_BOTTOM), "[End]=Keys"); }))
        << pane_.text();
    pane_.type_line("echo size-$(stty size | tr ' ' x)");
    EXPECT_TRUE(wait_for([&] { return contains(pane_.text(), "size-23x80"); })) << pane_.text();
    expect_bar_untouched();
    pane_.type_line("exit");
    EXPECT_TRUE(wait_for([&] { return contains(text_area(pane_), "I'm Back!"); })) << pane_.text();
}

// An 80x24 terminal, as most open: the shell's pty has the 22 rows shown
// beside the bar, so a full-screen program's first line is on the top row
// and its last beside the bar (today's less lost its first line).
TEST(ShellE2e24, AFullScreenProgramFitsAn80x24Terminal) {
    if (!e2e::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
    if (access("/usr/bin/less", X_OK) != 0) GTEST_SKIP() << "less is not installed";
    ShellNode node;
    Pane pane(node.door_command(), 80, 24);
    ASSERT_TRUE(pane.started());
    ASSERT_TRUE(wait_for([&] { return contains(pane.text(), "Press [Any Key]"); })) << pane.text();
    pane.send_keys("F5");
    ASSERT_TRUE(wait_for([&] { return contains(pane.text(), PROMPT); })) << pane.text();
    pane.type_line("clear; stty size");
    ASSERT_TRUE(wait_for([&] { return contains(pane.row(0), "22 80"); })) << pane.text();
    pane.type_line("LESS= LESSOPEN= seq 1 100 | less");
    EXPECT_TRUE(wait_for([&] { return pane.row(0) == "1"; })) << pane.text();
    EXPECT_EQ(pane.row(20), "21") << pane.text();
    EXPECT_TRUE(contains(pane.row(21), ":")) << pane.text();
    EXPECT_TRUE(contains(pane.row(22), "(Local) Lin Line")) << pane.text();
    EXPECT_TRUE(contains(pane.row(23), "[End]=Keys")) << pane.text();
    // A page on: 22 to 42, the bar where it was.
    pane.send_keys("Space");
    EXPECT_TRUE(wait_for([&] { return pane.row(0) == "22"; })) << pane.text();
    EXPECT_EQ(pane.row(20), "42") << pane.text();
    EXPECT_TRUE(contains(pane.row(23), "[End]=Keys")) << pane.text();
    pane.send_keys("q");
    pane.type_line("exit");
    EXPECT_TRUE(wait_for([&] { return contains(pane.text(), "I'm Back!"); })) << pane.text();
    pane.send_keys("F8");
    EXPECT_TRUE(wait_for([&] { return node.has("exit.code"); })) << pane.text();
}

// The BBS gives up on the door while the sysop is in the shell: the shell
// and what runs in it are hung up and the door ends at once.
TEST_F(ShellE2e, HostHangUpEndsTheShellAndTheDoor) {
    enter_shell();
    pane_.type_line("sh -c 'echo $$ > job.pid; exec sleep 300'");
    ASSERT_TRUE(wait_for([&] { return node_.has("job.pid") && !node_.read("job.pid").empty(); }));
    pid_t job = pid_t(std::stol(node_.read("job.pid")));
    pid_t door = pid_t(std::stol(node_.read("door.pid")));

    ASSERT_EQ(kill(door, SIGTERM), 0) << std::strerror(errno);
    EXPECT_TRUE(wait_for([&] { return node_.has("exit.code"); }, 5s)) << pane_.text();
    EXPECT_TRUE(wait_for([&] { return !process_alive(job); }, 5s))
        << "the job in the shell outlived the door";
}

}  // namespace
