// tavmer --check on real node directories: one line per finding (what,
// path, why), a summary, exit 0 only when a call would start and every
// screen is there; nothing written; the drop directory's other writers
// warned of, as a second user on the machine would see them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"

namespace fs = std::filesystem;

namespace {

using namespace std::chrono_literals;

// Runs the door with --check on temporary node directories and compares its findings, summary and
// exit status with what each setup should give. Each test starts from make_complete, which leaves
// nothing to complain of, then removes or replaces files and calls run_check. That returns the
// exit status and standard output in a CheckRun, where a status of -1 remains if no pipe could be
// made, and has_line looks for a single finding in the text. Where the check must leave the node
// alone, a snapshot from before the run is compared with one from after it.
struct CheckRun {
    int status = -1;
    std::string out;
};

// Puts --check in front of the given arguments and collects standard output through a pipe. The
// pipe is read only after the door has exited, so the whole report has to fit in the pipe's
// buffer. A run_as of -1, the default, is handed on to Door as it is; only the drop directory test
// gives a user id.
CheckRun run_check(const e2e::Node& node, std::vector<std::string> args, int run_as = -1) {
    args.insert(args.begin(), "--check");
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return {};
    CheckRun run;
    {
        e2e::Door door(node, args, {{STDOUT_FILENO, out[1]}}, nullptr, run_as);
        // The door has its own copy of the write end. While this one stayed open the pipe would
        // never reach its end for the reader below.
        close(out[1]);
        run.status = door.wait_exit(10s);
    }
    run.out = e2e::read_for(out[0], 100ms);
    close(out[0]);
    return run;
}

// True when a line begins with start and has part somewhere in it. Both must be in the same line,
// so a path from one finding cannot pair with the reason from another. An empty start matches at
// every position, which makes every line a candidate, and an empty part accepts any line that
// begins rightly.
bool has_line(const CheckRun& run, const std::string& start, const std::string& part = "") {
    size_t at = 0;
    while ((at = run.out.find(start, at)) != std::string::npos) {
        // A match in the middle of a line does not count: "ok      line" has to be the finding's
        // own beginning, not text quoted in another one.
        if (at == 0 || run.out[at - 1] == '\n') {
            std::string line = run.out.substr(at, run.out.find('\n', at) - at);
            if (line.find(part) != std::string::npos) return true;
        }
        // Steps past the rejected match, or find would return the same position for ever. With an
        // empty start this walks on until it passes the end of the text, where find gives npos.
        ++at;
    }
    return false;
}

// Every file below the directory with its bytes and modification time.
std::map<std::string, std::string> snapshot(const std::string& dir) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        struct stat st;
        // lstat describes a symbolic link itself, not its target. The time is kept to the
        // nanosecond, so a file rewritten with the same bytes still differs. Subdirectories are
        // entries too, so a file made and deleted again in drop shows in that directory's time.
        lstat(entry.path().c_str(), &st);
        files[entry.path().string()] = e2e::read_file(entry.path()) + "|" +
                                       std::to_string(st.st_mtim.tv_sec) + "." +
                                       std::to_string(st.st_mtim.tv_nsec);
    }
    return files;
}

// Twelve lines, of which the port is the fourth and graphics the tenth. "COM0" gives a local
// caller and "1" for graphics an ANSI one; the 60 at the end is the minutes left that the check
// reports.
std::string dorinfo(const std::string& port = "COM0", const std::string& graphics = "0") {
    return "My BBS\r\nDick\r\nDennison\r\n" + port +
           "\r\n0 BAUD,N,8,1\r\n0\r\nJose\r\nCanseco\r\n" + "Middletown\r\n" + graphics +
           "\r\n10\r\n60\r\n";
}

// A local caller's node that a call would serve in full, with the credit on.
void make_complete(const e2e::Node& node) {
    // The sixth line is how many choices the menu offers, here 2 to agree with the two names in
    // LIST. The seventh names the list file and the last switches the credit on.
    node.write("TAVMER.CNF", "drop\r\nCheck BBS\r\n0\r\n4\r\n3E8\r\n2\r\nLIST\r\n0\r\n1\r\n");
    // The node comes with a DOOR.SYS. It has to go, so that DORINFO1.DEF is the drop file found.
    fs::remove(fs::path(node.dir()) / "drop" / "DOOR.SYS");
    node.write("drop/DORINFO1.DEF", dorinfo());
    // Built by count, because a string made from a literal would end at its first zero byte.
    node.write("drop/QELDOS.DAT", std::string(141, '\0'));
    // Two screens are expected from this line, so the 9 is not counted as one. The welcome and
    // screen1 are not written here: they have to come with the node.
    node.write("LIST", "screen1 screen2 9\r\n");
    node.write("screen2", "Two\r\n");
    node.write("tavlist", "1 One  2 Two\r\n");
}

}  // namespace

TEST(Check, ACompleteNodePassesWithALineForEachFile) {
    e2e::Node node;
    make_complete(node);
    std::map<std::string, std::string> before = snapshot(node.dir());
    // The log named here does not exist yet. It must be reported as ok and still be absent from
    // the second snapshot.
    CheckRun run = run_check(node, {"--log=" + node.dir() + "/call.log"});
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_TRUE(has_line(run, "ok      configuration   " + node.dir() + "/TAVMER.CNF")) << run.out;
    EXPECT_TRUE(has_line(run, "ok      drop directory  " + node.dir() + "/drop")) << run.out;
    EXPECT_TRUE(has_line(run, "ok      drop file       " + node.dir() + "/drop/DORINFO1.DEF",
                         "read as DORINFO1.DEF, caller \"Jose Canseco\", node 1, 60 minutes"))
        << run.out;
    EXPECT_TRUE(has_line(run, "ok      line            local")) << run.out;
    EXPECT_TRUE(has_line(run, "ok      log             " + node.dir() + "/call.log")) << run.out;
    EXPECT_TRUE(has_line(run, "ok      welcome         " + node.dir() + "/welcome")) << run.out;
    EXPECT_TRUE(has_line(run, "ok      list file       " + node.dir() + "/LIST", "2 screens"))
        << run.out;
    EXPECT_TRUE(has_line(run, "ok      menu            " + node.dir() + "/tavlist")) << run.out;
    EXPECT_TRUE(has_line(run, "ok      screen          " + node.dir() + "/screen2")) << run.out;
    EXPECT_TRUE(has_line(run, "ok      credit record   " + node.dir() + "/drop/QELDOS.DAT"))
        << run.out;
    EXPECT_TRUE(has_line(run, "tavmer --check: 0 errors, 0 warnings: a call would start"))
        << run.out;
    // Nothing was written: no log, no credit, no socket, every time the same.
    EXPECT_EQ(snapshot(node.dir()), before);
}

TEST(Check, WhatACallWouldMissIsAnErrorWithItsPath) {
    struct Case {
        const char* name;
        std::function<void(const e2e::Node&)> change;
        std::string line;  // the start of the finding
        std::string why;
        // Both kinds of error exit with 1; this only selects the summary expected. False means no
        // call at all, true a call that runs with something missing.
        bool starts;
    };
    // The first four spoil the configuration, the drop file or its port, and no call would start.
    // The other five lose a screen, a list or the credit, which a call survives.
    const Case cases[] = {
        {"no configuration", [](const e2e::Node& n) { fs::remove(n.dir() + "/TAVMER.CNF"); },
         "error   configuration   ", "No such file or directory", false},
        {"no drop file", [](const e2e::Node& n) { fs::remove(n.dir() + "/drop/DORINFO1.DEF"); },
         "error   drop file       ",
         "none there: no DOOR.SYS, DOOR32.SYS, DORINFOn.DEF or CHAIN.TXT", false},
        {"a bad value in the drop file",
         [](const e2e::Node& n) { n.write("drop/DORINFO1.DEF", dorinfo("LPT1")); },
         "error   drop file       ",
         "DORINFO1.DEF: line 4 (\"LPT1\") is not a COM port (COM0 to COM999)", false},
        {"a port the door does not serve",
         [](const e2e::Node& n) { n.write("drop/DORINFO1.DEF", dorinfo("COM5")); },
         "error   line            COM5", "is not a port the door serves (COM1 to COM4)", false},
        {"a list file that is not there", [](const e2e::Node& n) { fs::remove(n.dir() + "/LIST"); },
         "error   list file       ", "not there: the call ends after the welcome", true},
        {"a screen of the list that is not there",
         [](const e2e::Node& n) { fs::remove(n.dir() + "/screen2"); },
         "error   screen          " + std::string(""), "not there", true},
        {"a screen that is a directory",
         [](const e2e::Node& n) {
             // The name still exists, and a directory can even be opened for reading; "Is a
             // directory" comes when it is read. The check therefore has to do more than look for
             // the name. The file is removed first because create_directory cannot replace it.
             fs::remove(n.dir() + "/screen2");
             fs::create_directory(n.dir() + "/screen2");
         },
         "error   screen          ", "Is a directory", true},
        {"no welcome", [](const e2e::Node& n) { fs::remove(n.dir() + "/welcome"); },
         "error   welcome         ", "not there", true},
        {"the credit on and no QELDOS.DAT",
         [](const e2e::Node& n) { fs::remove(n.dir() + "/drop/QELDOS.DAT"); },
         "error   credit record   ", "No such file or directory: the caller gets no credit", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new node for each case, so that one case's damage does not carry over into the next.
        e2e::Node node;
        make_complete(node);
        c.change(node);
        std::map<std::string, std::string> before = snapshot(node.dir());
        CheckRun run = run_check(node, {});
        EXPECT_EQ(run.status, 1) << run.out;
        EXPECT_TRUE(has_line(run, c.line, c.why)) << run.out;
        EXPECT_NE(run.out.find(c.starts ? "a call would start, but not as it should\n"
                                        : "a call would not start\n"),
                  std::string::npos)
            << run.out;
        EXPECT_EQ(snapshot(node.dir()), before);
    }
}

// The ANSI caller's screens: NAMEG when it is there, else NAME in plain
// text (a warning); a menu offering more than the list holds.
TEST(Check, AnAnsiCallersMissingScreensAreWarnings) {
    e2e::Node node;
    make_complete(node);
    node.write("drop/DORINFO1.DEF", dorinfo("COM0", "1"));
    node.write("welcomeG", "G\r\n");
    node.write("screen1G", "G\r\n");
    // Against make_complete the sixth line goes from 2 to 5, more than the two screens in LIST,
    // and the credit is switched off by the last line.
    node.write("TAVMER.CNF", "drop\r\nCheck BBS\r\n0\r\n4\r\n3E8\r\n5\r\nLIST\r\n0\r\n0\r\n");
    CheckRun run = run_check(node, {});
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_TRUE(has_line(run, "ok      welcome         " + node.dir() + "/welcome",
                         "and welcomeG for ANSI"))
        << run.out;
    EXPECT_TRUE(has_line(run, "warning screen          " + node.dir() + "/screen2G",
                         "not there: an ANSI caller sees screen2 in plain text"))
        << run.out;
    EXPECT_TRUE(has_line(run, "warning menu            ", "line 6 offers 1 - 5, the list names 2"))
        << run.out;
    // Two of the three warnings are matched by their text above, screen2G and the menu's range;
    // the third is only counted. Warnings leave the exit status at 0.
    EXPECT_TRUE(has_line(run, "tavmer --check: 0 errors, 3 warnings: a call would start"))
        << run.out;
}

// The drop file --drop names, a real host's, and the line --line names.
TEST(Check, TheDropFileAndLineTheCommandLineNames) {
    e2e::Node node;
    make_complete(node);
    fs::copy_file(std::string(TAVMER_SOURCE_DIR) + "/tests/fixtures/dropfiles/wwiv/stdio/chain.txt",
                  node.dir() + "/drop/chain.txt");
    // DORINFO1.DEF is still in the directory, so this also shows that --drop decides which file is
    // read.
    CheckRun run = run_check(node, {"--drop=drop/chain.txt", "--line=stdio"});
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_TRUE(has_line(run, "ok      drop file       " + node.dir() + "/drop/chain.txt",
                         "read as CHAIN.TXT, caller \"Sam Sysop\", node 0, 254 minutes left, ANSI, "
                         "line COM1"))
        << run.out;
    EXPECT_TRUE(has_line(run, "ok      line            stdio", "instead of the drop file's COM1"))
        << run.out;

    // Without --line the call would open the serial port COM1 names.
    run = run_check(node, {"--drop=drop/chain.txt"});
    // The empty start accepts any line, whatever its verdict. The exit status is not compared
    // here, since what /dev/ttyS0 is depends on the machine.
    EXPECT_TRUE(has_line(run, "", "/dev/ttyS0")) << run.out;
    EXPECT_TRUE(has_line(run, "", "no --line")) << run.out;

    // A DOOR32.SYS's handle is the host's to pass at each call.
    node.write("drop/DOOR32.SYS",
               "2\r\n14\r\n38400\r\nBBS\r\n1\r\nCarl\r\n\r\n50\r\n60\r\n1\r\n3\r\n");
    run = run_check(node, {"--drop=drop/DOOR32.SYS"});
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_TRUE(has_line(run, "ok      line            descriptor 14 telnet",
                         "the host passes it at each call: not checked now"))
        << run.out;
    node.write("drop/DOOR32.SYS",
               "2\r\n-1\r\n38400\r\nBBS\r\n1\r\nCarl\r\n\r\n50\r\n60\r\n1\r\n3\r\n");
    run = run_check(node, {"--drop=drop/DOOR32.SYS"});
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_TRUE(has_line(run, "error   drop file       ", "handle -1 is not an open descriptor"))
        << run.out;
    // The same file as in the run before, with handle -1, now passes because --line replaces the
    // handle. run_check passes no descriptor 3, and the line is expected to be ok all the same.
    run = run_check(node, {"--drop=drop/DOOR32.SYS", "--line=fd:3", "--telnet"});
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_TRUE(has_line(run, "ok      line            fd:3 telnet", "descriptor -1 is not used"))
        << run.out;
}

// A drop directory another user can write: a warning naming who, as the
// door's own user sees it. The users are made for the test (root only).
TEST(Check, ADropDirectoryOthersCanWriteIsWarnedOf) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to make the second user";
    constexpr int DOOR_UID = 46101;
    constexpr int OTHER_UID = 46102;
    // Can be run again: existing users and the group are kept, and nothing removes them
    // afterwards. The ids in the commands must equal the two constants above. The second user
    // joins the door's group, which the group-writable case depends on.
    std::system(
        "groupadd -f -g 46101 tvcheckdoor >/dev/null 2>&1;"
        "id tvcheckdoor >/dev/null 2>&1 || useradd -M -N -u 46101 -g 46101 -s "
        "/usr/sbin/nologin tvcheckdoor >/dev/null 2>&1;"
        "id tvcheckother >/dev/null 2>&1 || useradd -M -N -u 46102 -G tvcheckdoor -s "
        "/usr/sbin/nologin tvcheckother >/dev/null 2>&1");
    // The outcome of the commands above is not looked at, so the membership is confirmed here
    // before any case relies on it.
    ASSERT_EQ(std::system("id -nG tvcheckother | grep -qw tvcheckdoor"), 0);
    struct Case {
        const char* name;
        int owner;
        unsigned mode;
        std::string warning;  // empty: none
    };
    // The mode is expected as four octal digits, 0770 or 1777. The sticky bit does not spare a
    // directory the warning, since anyone can still create files in it. Root as owner is not
    // warned of.
    const Case cases[] = {
        {"the door's own, 0750", DOOR_UID, 0750, ""},
        {"the door's own, group-writable with another member", DOOR_UID, 0770,
         "can be written by group tvcheckdoor (tvcheckother), mode 0770"},
        {"anyone, sticky", DOOR_UID, 01777, "can be written by anyone (mode 1777)"},
        {"another user's", OTHER_UID, 0755, "can be written by its owner, user tvcheckother"},
        {"root's, 0755", 0, 0755, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        e2e::Node node;
        make_complete(node);
        fs::path drop = fs::path(node.dir()) / "drop";
        for (const auto& entry : fs::recursive_directory_iterator(node.dir()))
            ASSERT_EQ(chown(entry.path().c_str(), DOOR_UID, DOOR_UID), 0);
        // The iterator does not yield the directory it starts from, so the node's own directory is
        // changed separately.
        ASSERT_EQ(chown(node.dir().c_str(), DOOR_UID, DOOR_UID), 0);
        ASSERT_EQ(chmod(node.dir().c_str(), 0755), 0);
        // Has to follow the loop, which gives drop to the door's user like everything else. The
        // group stays the door's in every case.
        ASSERT_EQ(chown(drop.c_str(), c.owner, DOOR_UID), 0);
        ASSERT_EQ(chmod(drop.c_str(), c.mode), 0);
        // Runs as the door's user, because the warning is about users other than the one running
        // it, and root would pass the permission checks.
        CheckRun run = run_check(node, {}, DOOR_UID);
        EXPECT_EQ(run.status, 0) << run.out;
        if (c.warning.empty()) {
            EXPECT_TRUE(has_line(run, "ok      drop directory  " + drop.string())) << run.out;
        } else {
            EXPECT_TRUE(has_line(run, "warning drop directory  " + drop.string(), c.warning))
                << run.out;
            EXPECT_TRUE(has_line(run, "warning drop directory  ",
                                 "users other than the door's own (tvcheckdoor)"))
                << run.out;
        }
    }
}

// A host's file of another kind given as DOOR.SYS reads, as the format is
// trusted, but the check says what makes it doubtful.
TEST(Check, ADoorSysOfAnotherKindIsWarnedOf) {
    e2e::Node node;
    make_complete(node);
    // With DORINFO1.DEF gone, the DOOR.SYS written next is the only drop file to be found.
    fs::remove(fs::path(node.dir()) / "drop" / "DORINFO1.DEF");
    node.write("drop/DOOR.SYS",
               "237\r\nJane Caller\r\nSECRET\r\n30\r\nN\r\nY\r\n45\r\n555-1212\r\nSpringfield\r\n"
               "01/01/80\r\n1\r\n1\r\n38400\r\n");
    CheckRun run = run_check(node, {});
    EXPECT_TRUE(has_line(run, "warning drop file       " + node.dir() + "/drop/DOOR.SYS",
                         "DOOR.SYS line 1 is \"237\": not a port; is this a DOOR.SYS?"))
        << run.out;
}
