// The sysop's shell through whole runs of the door: the caller is told,
// waits, and finds the door where it was; the node's shell stand-in plays
// the program the sysop runs.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>

#include "pc/ansi_console.h"
#include "pc/machine.h"
#include "pc/screen.h"
#include "support/node_files.h"
#include "support/scenario.h"
#include "sysop_scenario.h"

namespace {

constexpr char AWAY[] = "\r\n\r\nSam Has Exited To Dos, Please Wait ...\r\n\x07";
constexpr char BACK[] = "\r\nI'm Back!\r\n\x07";
constexpr int32_t SHELL_SECONDS = 10;

// A sysop's session: a screenful of output, a look at the bar, a change
// of directory, and ten seconds of work.
int busy_shell() {
    for (int i = 0; i < 30; ++i)
        pc::console_write("C:\\BBS> dir\r\n");
    if (std::FILE* f = std::fopen("bar_in_shell", "wb")) {
        std::fputs(pc::screen().row_text(23).c_str(), f);
        std::fclose(f);
    }
    if (::chdir("bbs") != 0) return 1;
    int32_t end = pc::machine().calendar_time() + SHELL_SECONDS;
    while (pc::machine().calendar_time() < end)
        pc::machine().idle();
    return 0;
}

// One screen after the first prompt; the shell's directory has a screen
// of the same name, which shows if the door stayed there.
Node shell_node(const DoorSys& door_sys = {}) {
    Node node = sysop_node(door_sys);
    node.file("LIST", "story 9\r\n").file("story", "Story one\r\n");
    node.file("bbs/story", "Wrong story\r\n");
    node.shell = busy_shell;
    return node;
}

const std::string KEYS_TOP_START = "            [F5] = Dos Shell";

}  // namespace

TEST(DosShell, CallerIsToldAndTheDoorGoesOnWhereItWas) {
    Script s;
    s.expect_caller(ANY_KEY_PROMPT).sysop_end().sysop_f5();
    s.expect_caller("Story one").caller_sends("x");
    ScenarioResult r = run_door(shell_node(), s);
    ASSERT_TRUE(ended_with(r, 0));
    EXPECT_EQ(r.shell_runs, 1);

    // The shell's Enter ended the prompt that was waiting.
    EXPECT_NE(r.caller.find(std::string(AWAY) + BACK + "\x1b[28D\x1b[K"), std::string::npos)
        << r.transcript();
    EXPECT_EQ(r.caller.find("dir"), std::string::npos);
    // Back in the node directory.
    EXPECT_EQ(r.caller.find("Wrong story"), std::string::npos);

    // The shell wrote below the bar without touching it; afterwards the
    // bar is page 0 again and the shell's screen is gone.
    EXPECT_EQ(r.files["bar_in_shell"].substr(0, KEYS_TOP_START.size()), KEYS_TOP_START);
    EXPECT_EQ(r.screen.rows[23].substr(0, 22), " 1 ( 2400) John Caller");
    EXPECT_EQ(screen_row_of(r, "C:\\BBS>"), -1);
}

TEST(DosShell, LocalCallerIsToldOnTheConsoleOnly) {
    Script s;
    s.expect_local(ANY_KEY_PROMPT).sysop_f5().expect_local("I'm Back!").sysop_f8();
    ScenarioResult r = run_door(shell_node(local_caller()), s);
    EXPECT_TRUE(ended_with(r, 0));
    EXPECT_EQ(r.shell_runs, 1);
    EXPECT_EQ(r.caller, "");
    EXPECT_NE(r.console.find("\r\n\r\nSam Has Exited To Dos, Please Wait ...\r\n"),
              std::string::npos)
        << r.transcript();
    EXPECT_NE(r.console.find("\r\nI'm Back!\r\n"), std::string::npos);
    EXPECT_EQ(r.console.find('\x07'), std::string::npos);
}

TEST(DosShell, ChatGoesOnWithWhatTheCallerTypedMeanwhile) {
    // The caller types while the sysop is away; the chat takes it up after
    // the shell's Enter has started a new line.
    Script s;
    s.expect_caller(ANY_KEY_PROMPT).sysop_f10().sysop_types("hi").sysop_f5();
    s.at(5).caller_sends("hello\x18");
    ScenarioResult r = run_door(shell_node(), s);
    EXPECT_TRUE(ended_with(r, 0));
    EXPECT_NE(r.caller.find(std::string("\x1b[0;1;32mhi") + AWAY + BACK +
                            "\r\n\x1b[0;1;37mhello\x1b[0;1;33m"),
              std::string::npos)
        << r.transcript();
    EXPECT_GE(r.virtual_ms, SHELL_SECONDS * 1000);
}
