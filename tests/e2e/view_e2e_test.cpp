// The sysop's view end to end: the real door in local mode with a tmux pane
// as the sysop's terminal, its screen captured and keys sent to it, and the
// pane's terminal settings looked at after the door has gone.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "e2e/curses_maps.h"
#include "e2e/tmux_pane.h"

namespace {

namespace fs = std::filesystem;
using e2e::contains;
using e2e::output_of;
using e2e::quoted;
using e2e::tmux_installed;
using e2e::wait_for;
using Pane = e2e::TmuxPane;
using namespace std::chrono_literals;

// A node directory of a local caller: the configuration, DOOR.SYS with
// line 1 COM0:, a welcome screen and a list of one more screen.
class LocalNode {
  public:
    explicit LocalNode(const std::string& user_name = "Lois Local") {
        std::string pattern = (fs::temp_directory_path() / "tavmer-view-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
        write("TAVMER.CNF", "drop\r\nView BBS\r\n0\r\n4\r\n3E8\r\n0\r\nLIST\r\n0\r\n0\r\n");
        write("drop/DOOR.SYS", door_sys(user_name));
        // A box in code page 437 bytes: the view must show it as box drawing.
        write("welcome", "Welcome to the view \xC9\xCD\xBB\r\n");
        write("second", "The second screen\r\n");
        write("LIST", "second 9\r\n");
    }
    ~LocalNode() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    LocalNode(const LocalNode&) = delete;
    LocalNode& operator=(const LocalNode&) = delete;

    const fs::path& path() const { return path_; }
    std::string read(const std::string& name) const {
        std::ifstream in(path_ / name, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    bool has(const std::string& name) const { return fs::exists(path_ / name); }
    // The file made this long with NULs, without taking the disk space.
    void extend(const std::string& name, uintmax_t size) const {
        fs::resize_file(path_ / name, size);
    }

  private:
    void write(const std::string& name, const std::string& bytes) const {
        fs::create_directories((path_ / name).parent_path());
        std::ofstream(path_ / name, std::ios::binary) << bytes;
    }
    static std::string door_sys(const std::string& user_name) {
        const char* lines[] = {
            "COM0:",
            "0",
            "8",
            "1",
            "N",
            "Y",
            "Y",
            "Y",
            "Y",
            user_name.c_str(),
            "Springfield, ST",
            "555-123-4567",
            "555-765-4321",
            "SECRET",
            "30",
            "12",
            "12/22/26",
            "3600",
            "60",
            "GR",
            "24",
            "Y",
            "1,2,3",
            "1",
            "12/31/99",
            "1",
            "Y",
            "5",
            "17",
            "0",
            "9999",
            "01/01/70",
            "bbs",
            "bbs/gen",
            "Sam Sysop",
            "Lois",
            "00:00",
            "Y",
            "Y",
            "Y",
            "7",
            "0",
            "12/22/26",
            "09:00",
            "08:00",
            "99",
            "3",
            "120",
            "540",
            "Nothing",
            "0",
            "0",
        };
        std::string text;
        for (const char* line : lines)
            text += std::string(line) + "\r\n";
        return text;
    }

    fs::path path_;
};

// The pane's command: the door in the node (with the arguments given),
// then its exit code and the terminal's settings written where the test
// can read them, then a pause so the pane stays until the test is done
// with it.
std::string door_then_stty(const LocalNode& node, const std::string& env = "LC_ALL=C.UTF-8",
                           const std::string& args = "") {
    std::string dir = quoted(node.path().string());
    return "cd " + dir + " && " + env + " sh -c 'echo $$ > door.pid; exec \"$0\" \"$@\"' " +
           quoted(TAVMER_BINARY) + " " + args +
           "; echo $? > exit.code; stty -a > stty.txt; sleep 600";
}

// The settings a cooked terminal has and a door left in raw mode has not.
void expect_terminal_restored(const LocalNode& node) {
    ASSERT_TRUE(wait_for([&] { return node.has("stty.txt") && !node.read("stty.txt").empty(); }))
        << "the door did not end";
    std::string settings = node.read("stty.txt");
    std::set<std::string> words;
    std::istringstream in(settings);
    for (std::string word; in >> word;)
        words.insert(word);
    for (std::string flag : {"icanon", "echo", "isig", "icrnl", "opost"}) {
        EXPECT_TRUE(words.count(flag)) << flag << " not restored:\n" << settings;
        EXPECT_FALSE(words.count("-" + flag)) << flag << " left off:\n" << settings;
    }
}

bool prompt_showing(const Pane& pane) {
    return contains(pane.text(), "Press [Any Key]");
}

class ViewE2e : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!tmux_installed()) GTEST_SKIP() << "tmux is not installed";
    }
};

TEST_F(ViewE2e, StatusBarKeysAndScreensReachTheSysop) {
    LocalNode node;
    Pane pane(door_then_stty(node), 80, 25);
    ASSERT_TRUE(pane.started());
    ASSERT_TRUE(wait_for([&] { return prompt_showing(pane); })) << pane.text();

    // The welcome screen with its code page 437 box, and page 0 of the bar
    // on the pane's last two rows, black on light grey.
    EXPECT_TRUE(contains(pane.text(), "Welcome to the view \u2554\u2550\u2557")) << pane.text();
    EXPECT_TRUE(contains(pane.row(23), "Lois Local")) << pane.row(23);
    EXPECT_TRUE(contains(pane.row(23), "Local)")) << pane.row(23);
    EXPECT_TRUE(contains(pane.row(24), "[End]=Keys")) << pane.row(24);
    EXPECT_TRUE(contains(pane.row(23, true), "47m")) << pane.row(23, true);

    // End draws the key help, Home page 0 again: extended keys arrive as
    // the PC's scan codes.
    pane.send_keys("End");
    EXPECT_TRUE(wait_for([&] { return contains(pane.row(23), "[F5] = Dos Shell"); }))
        << pane.text();
    EXPECT_TRUE(contains(pane.row(24), "[CF10] = Answer Page")) << pane.row(24);
    pane.send_keys("Home");
    EXPECT_TRUE(wait_for([&] { return contains(pane.row(24), "[End]=Keys"); })) << pane.text();

    // A printable key answers the prompt; the next screen follows.
    pane.send_keys("Space");
    EXPECT_TRUE(wait_for([&] { return contains(pane.text(), "The second screen"); }))
        << pane.text();
    ASSERT_TRUE(wait_for([&] { return prompt_showing(pane); })) << pane.text();

    // F8 sends the caller back: the door ends with 0 and the terminal is
    // as the shell left it.
    pane.send_keys("F8");
    expect_terminal_restored(node);
    EXPECT_EQ(node.read("exit.code"), "0\n");
}

// The sysop's Ctrl-K stops a screen while it is being written: the door
// reads the terminal as it writes, not only when it waits. The screen is
// a gigabyte (blanks after its text), which takes the door far longer to
// write than the test waits for the prompt.
TEST_F(ViewE2e, ALocalCtrlKStopsAScreenAsItIsWritten) {
    LocalNode node;
    node.extend("welcome", uintmax_t(1) << 30);
    Pane pane(door_then_stty(node), 80, 25);
    ASSERT_TRUE(pane.started());
    ASSERT_TRUE(wait_for([&] { return contains(pane.row(24), "[End]=Keys"); })) << pane.text();
    ASSERT_FALSE(prompt_showing(pane)) << "the screen was written before the key could stop it";
    pane.send_keys("C-k");
    EXPECT_TRUE(wait_for([&] { return prompt_showing(pane); }, 10s)) << pane.text();
    pane.send_keys("F8");
    expect_terminal_restored(node);
}

// A user name in the drop file that is an escape sequence to clear the
// screen is shown on the bar as text; the sysop's screen stays as it was.
TEST_F(ViewE2e, DropFileTextIsShownNeverObeyed) {
    LocalNode node("Lois\x1b[2J\x1b[HLocal");
    Pane pane(door_then_stty(node), 80, 25);
    ASSERT_TRUE(pane.started());
    ASSERT_TRUE(wait_for([&] { return prompt_showing(pane); })) << pane.text();
    EXPECT_TRUE(contains(pane.row(23), "Lois?[2J?[HLocal")) << pane.row(23);
    EXPECT_TRUE(contains(pane.text(), "Welcome to the view")) << pane.text();
    EXPECT_TRUE(contains(pane.row(24), "[End]=Keys")) << pane.row(24);
    pane.send_keys("F8");
    expect_terminal_restored(node);
}

TEST_F(ViewE2e, ASmallTerminalSaysSoUntilItGrows) {
    LocalNode node;
    Pane pane(door_then_stty(node), 60, 20);
    ASSERT_TRUE(pane.started());
    ASSERT_TRUE(wait_for([&] { return prompt_showing(pane); })) << pane.text();
    // The notice says what is shown, whole within the width; the bar, cut
    // to the width, still is.
    EXPECT_TRUE(contains(pane.row(19), "60x20, 80x24 needed: rows 1-17, cols 1-60, bar"))
        << pane.text();
    EXPECT_LE(pane.row(19).size(), 60u) << pane.text();
    EXPECT_TRUE(contains(pane.row(17), "Lois Local")) << pane.text();

    // Grown to the PC's size, everything is drawn again, the bar included.
    pane.resize(80, 25);
    EXPECT_TRUE(wait_for([&] { return contains(pane.row(24), "[End]=Keys"); })) << pane.text();
    EXPECT_FALSE(contains(pane.text(), "needed")) << pane.text();
    EXPECT_TRUE(contains(pane.text(), "Welcome to the view")) << pane.text();

    pane.send_keys("F8");
    expect_terminal_restored(node);
}

// 80x24 is what most terminals open with: both bar rows show on every
// page, under the text rows nearest the cursor.
TEST_F(ViewE2e, An80x24TerminalShowsTheBarOnEveryPage) {
    LocalNode node;
    Pane pane(door_then_stty(node), 80, 24);
    ASSERT_TRUE(pane.started());
    ASSERT_TRUE(wait_for([&] { return prompt_showing(pane); })) << pane.text();
    EXPECT_TRUE(contains(pane.text(), "Welcome to the view")) << pane.text();
    EXPECT_TRUE(contains(pane.row(22), "Lois Local")) << pane.text();
    EXPECT_TRUE(contains(pane.row(23), "[End]=Keys")) << pane.text();
    EXPECT_FALSE(contains(pane.text(), "needed")) << pane.text();

    pane.send_keys("End");
    EXPECT_TRUE(wait_for([&] { return contains(pane.row(22), "[F5] = Dos Shell"); }))
        << pane.text();
    EXPECT_TRUE(contains(pane.row(23), "[CF10] = Answer Page")) << pane.text();
    pane.send_keys("PgDn");
    EXPECT_TRUE(wait_for([&] { return contains(pane.row(23), "Pwrd : ******"); })) << pane.text();
    EXPECT_FALSE(contains(pane.text(), "SECRET")) << pane.text();
    pane.send_keys("Space");
    EXPECT_TRUE(wait_for([&] { return contains(pane.text(), "The second screen"); }))
        << pane.text();
    pane.send_keys("Home");
    EXPECT_TRUE(wait_for([&] { return contains(pane.row(23), "[End]=Keys"); })) << pane.text();
    EXPECT_TRUE(contains(pane.row(22), "Lois Local")) << pane.text();

    pane.send_keys("F8");
    expect_terminal_restored(node);
}

// Outside a UTF-8 locale the frames are still frames: curses' line
// drawing in place of question marks.
TEST_F(ViewE2e, ATerminalWithoutUtf8DrawsFramesWithLineDrawing) {
    LocalNode node;
    Pane pane(door_then_stty(node, "LC_ALL=C LANG=C"), 80, 25);
    ASSERT_TRUE(pane.started());
    ASSERT_TRUE(wait_for([&] { return prompt_showing(pane); })) << pane.text();
    // tmux keeps the line-drawing set as the terminal was told it: shift
    // out, the VT100 letters of the corners and the line, shift in.
    std::string shown;
    for (const std::string& row : pane.rows(true))
        shown += row + "\n";
    EXPECT_TRUE(contains(shown, "Welcome to the view \016lqk")) << shown;
    EXPECT_FALSE(contains(shown, "view ???")) << shown;
    EXPECT_TRUE(contains(pane.row(24), "[End]=Keys")) << pane.text();
    pane.send_keys("F8");
    expect_terminal_restored(node);
}

// A terminal that cannot place the cursor gets the notice and no view;
// the door runs on without one.
TEST_F(ViewE2e, ADumbTerminalIsToldAndGetsNoView) {
    LocalNode node;
    Pane pane(door_then_stty(node, "TERM=dumb LC_ALL=C.UTF-8"), 80, 25);
    ASSERT_TRUE(pane.started());
    ASSERT_TRUE(wait_for([&] { return contains(pane.text(), "cannot show the sysop's view"); }))
        << pane.text();
    EXPECT_TRUE(contains(pane.text(), "TERM=dumb")) << pane.text();
    EXPECT_FALSE(contains(pane.text(), "[End]=Keys")) << pane.text();
    ASSERT_TRUE(wait_for([&] { return node.has("door.pid"); }));
    pid_t door = pid_t(std::stol(node.read("door.pid")));
    ASSERT_EQ(kill(door, SIGTERM), 0) << std::strerror(errno);
    EXPECT_TRUE(wait_for([&] { return node.has("exit.code"); })) << pane.text();
}

// The door loads curses when its view goes up, and not before: told the
// terminal is not the sysop's, it never maps ncursesw or tinfo.
TEST_F(ViewE2e, OnlyADoorWithAViewLoadsCurses) {
    LocalNode viewed;
    Pane shown(door_then_stty(viewed), 80, 25);
    ASSERT_TRUE(shown.started());
    ASSERT_TRUE(wait_for([&] { return prompt_showing(shown); })) << shown.text();
    pid_t door = pid_t(std::stol(viewed.read("door.pid")));
    EXPECT_TRUE(e2e::maps_curses(door));

    LocalNode headless;
    Pane terminal(door_then_stty(headless, "LC_ALL=C.UTF-8", "--view=none"), 80, 25);
    ASSERT_TRUE(terminal.started());
    // Waiting for its caller, serving its view to --attach.
    ASSERT_TRUE(wait_for([&] {
        return headless.has("door.pid") && headless.has("drop/tavmer.sock");
    })) << terminal.text();
    pid_t waiting = pid_t(std::stol(headless.read("door.pid")));
    ASSERT_TRUE(e2e::maps_readable(waiting));
    EXPECT_FALSE(e2e::maps_curses(waiting));
    ASSERT_EQ(kill(waiting, SIGTERM), 0) << std::strerror(errno);
    EXPECT_TRUE(wait_for([&] { return headless.has("exit.code"); })) << terminal.text();
    shown.send_keys("F8");
    expect_terminal_restored(viewed);
}

// Where the system's curses cannot be loaded (a broken file in its place
// here, or one without curses' names), the sysop is told why and the door
// runs on without its view, as on a terminal that cannot show it.
TEST_F(ViewE2e, WithoutCursesTheSysopIsToldAndTheDoorRunsOn) {
    for (const char* stand_in : {"", TAVMER_BIND_SWAP}) {
        e2e::NoCurses no_curses(stand_in);
        LocalNode node;
        Pane pane(door_then_stty(node, no_curses.environment() + " LC_ALL=C.UTF-8"), 200, 25);
        ASSERT_TRUE(pane.started());
        ASSERT_TRUE(wait_for([&] { return contains(pane.text(), "running without it"); }))
            << pane.text();
        EXPECT_TRUE(contains(pane.text(), "the curses library, which cannot be loaded"))
            << pane.text();
        EXPECT_TRUE(contains(pane.text(), "libncursesw.so.6")) << pane.text();
        EXPECT_FALSE(contains(pane.text(), "[End]=Keys")) << pane.text();
        ASSERT_TRUE(wait_for([&] { return node.has("drop/tavmer.sock"); })) << pane.text();
        pid_t door = pid_t(std::stol(node.read("door.pid")));
        ASSERT_EQ(kill(door, SIGTERM), 0) << std::strerror(errno);
        ASSERT_TRUE(wait_for([&] { return node.has("exit.code"); })) << pane.text();
        // Ended by the signal, not by a crash.
        EXPECT_EQ(node.read("exit.code"), "157\n") << pane.text();
        expect_terminal_restored(node);
    }
}

// A BBS ends a door it gives up on with SIGTERM: the sysop's terminal must
// still come back cooked.
TEST_F(ViewE2e, TerminalIsRestoredAfterSigterm) {
    LocalNode node;
    Pane pane(door_then_stty(node), 80, 25);
    ASSERT_TRUE(pane.started());
    ASSERT_TRUE(wait_for([&] { return prompt_showing(pane); })) << pane.text();
    pid_t door = pid_t(std::stol(node.read("door.pid")));
    ASSERT_EQ(kill(door, SIGTERM), 0) << std::strerror(errno);
    expect_terminal_restored(node);
}

}  // namespace
