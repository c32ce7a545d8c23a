// DOOR32.SYS: read when the drop directory has no DOOR.SYS, its fields in
// the caller record and on the status bar, its handle offered as the
// caller's line, and the bad values that end the door before it starts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "caller/caller_info.h"
#include "caller/door32_sys.h"
#include "support/node_files.h"
#include "support/scenario.h"
#include "support/temp_dir.h"

namespace {

// This is the prompt as a caller without ANSI gets it, unbroken by colour codes. The ANSI form
// puts escapes around "Any Key", so scripts for an ANSI caller wait for "To Continue", which stays
// whole in both.
constexpr char ANY_KEY[] = "Press [Any Key] To Continue ";
constexpr char WARNING[] = "You Have Less Than 5 Minutes Left!";

struct Door32Lines {
    std::vector<std::string> lines = {
        "2", "1", "38400", "Tester BBS 1.0", "17", "Jane Caller", "jc", "55", "45", "1", "7",
    };
    // Lines count from 1 as in the file, so set(9, "3") changes lines[8]. The number must be 1 to
    // 11, since it goes straight into the index. Returning the object lets several changes be
    // chained on a temporary before text() copies the result out.
    Door32Lines& set(int line, std::string value) {
        lines[size_t(line - 1)] = std::move(value);
        return *this;
    }
    // A smaller count makes a file that stops early: text(6) ends after the real name and text(1)
    // before the handle. This is not the same as an empty line, which set(n, "") gives.
    std::string text(size_t count = 11, const std::string& end = "\r\n") const {
        std::string out;
        for (size_t i = 0; i < count && i < lines.size(); ++i)
            out += lines[i] + end;
        return out;
    }
};

// The two welcome screens differ on purpose: "Hello G" in the output shows that the ANSI version
// was chosen, and so which emulation the door took from the drop file.
Node door32_node(const std::string& door32, const std::string& name = "drop/door32.sys") {
    Node node;
    node.config(config_text());
    node.file(name, door32);
    node.file("welcome", "Hello\r\n").file("welcomeG", "\x1b[1mHello G\r\n").file("LIST", "\r\n");
    return node;
}

// The reader alone, on a local caller's file (no handle to offer).
class Door32Fields : public ::testing::Test {
  protected:
    TempDir dir_;
    // caller_info is global and outlives each case, so it is cleared first. Otherwise a field that
    // a short file leaves out would show the previous case's value and hide a wrong default.
    void read(const std::string& text) {
        caller_info = CallerInfo{};
        dir_.write("DOOR32.SYS", text);
        result_ = drop_read(read_door32_sys, dir_.at("DOOR32.SYS"));
    }
    DropRead result_;
};

}  // namespace

TEST_F(Door32Fields, EveryFieldAndTheDefaults) {
    for (const char* end : {"\r\n", "\n"}) {
        SCOPED_TRACE(end[0] == '\r' ? "CR LF" : "LF");
        // Both line endings must give the same fields; a CR left on a line would show up in the
        // names compared below.
        read(Door32Lines().set(1, "0").set(3, "115200").text(11, end));
        ASSERT_TRUE(result_.ok) << result_.error;
        EXPECT_EQ(caller_info.local_mode, 1);
        // 115200 does not fit in 16 bits. Cut to its low bits it would read 49664, so this tells
        // holding at the limit from wrapping round.
        EXPECT_EQ(caller_info.baud_rate, 65535);  // held at the field's width
        EXPECT_EQ(caller_info.user_name.view(), "Jane Caller");
        EXPECT_EQ(caller_info.security_level, 55);
        EXPECT_EQ(caller_info.minutes_left, 45);
        EXPECT_EQ(caller_info.ansi_enabled, 1);
        EXPECT_EQ(caller_info.node_number, 7);
        // What the format does not carry.
        EXPECT_EQ(caller_info.screen_lines, DOOR32_SCREEN_LINES);
        EXPECT_EQ(caller_info.sysop_name.view(), DOOR32_SYSOP_NAME);
        EXPECT_EQ(caller_info.time_credit, 0);
        EXPECT_TRUE(caller_info.home_phone.empty());
    }
}

TEST_F(Door32Fields, EmulationAliasAndShortFiles) {
    struct Case {
        const char* name;
        std::string text;
        int ansi;
        std::string user;
        int minutes;
    };
    // Lines the file never reaches are no error: text(6) leaves emulation and minutes at 0, and an
    // empty file even gives a local caller. Minutes outside 16 bits stop at the nearest limit
    // instead of changing sign.
    const Case cases[] = {
        {"ASCII", Door32Lines().set(1, "0").set(10, "0").text(), 0, "Jane Caller", 45},
        {"Avatar counts as ANSI", Door32Lines().set(1, "0").set(10, "2").text(), 1, "Jane Caller",
         45},
        {"max graphics", Door32Lines().set(1, "0").set(10, "4").text(), 1, "Jane Caller", 45},
        {"no real name: the alias", Door32Lines().set(1, "0").set(6, "").text(), 1, "jc", 45},
        {"32767 minutes stay", Door32Lines().set(1, "0").set(9, "32767").text(), 1, "Jane Caller",
         32767},
        {"the lowest 32-bit minutes stop at -32768",
         Door32Lines().set(1, "0").set(9, "-2147483648").text(), 1, "Jane Caller", -32768},
        {"ends after the name", Door32Lines().set(1, "0").text(6), 0, "Jane Caller", 0},
        {"empty file: a local caller", "", 0, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        read(c.text);
        ASSERT_TRUE(result_.ok) << result_.error;
        EXPECT_EQ(caller_info.ansi_enabled, c.ansi);
        EXPECT_EQ(caller_info.user_name.view(), c.user);
        EXPECT_EQ(caller_info.minutes_left, c.minutes);
        EXPECT_EQ(caller_info.local_mode, 1);
    }
}

TEST_F(Door32Fields, BadValuesFailTheRead) {
    struct Case {
        const char* name;
        std::string text;
        std::string error;
    };
    // A number line that is present but empty fails, whereas a missing one is accepted in the
    // short files above. The range cases sit just past the highest values accepted elsewhere here:
    // 3 after comm type 2, and 5 after emulation 4.
    const Case cases[] = {
        {"comm type not a number", Door32Lines().set(1, "telnet").text(),
         "line 1 (\"telnet\") is not a number"},
        {"comm type out of range", Door32Lines().set(1, "3").text(),
         "line 1 (\"3\") is out of range"},
        {"minutes not a number", Door32Lines().set(1, "0").set(9, "lots").text(),
         "line 9 (\"lots\") is not a number"},
        {"emulation out of range", Door32Lines().set(1, "0").set(10, "5").text(),
         "line 10 (\"5\") is out of range"},
        {"an empty number line", Door32Lines().set(1, "0").set(11, "").text(),
         "line 11 (\"\") is not a number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        read(c.text);
        EXPECT_FALSE(result_.ok);
        EXPECT_EQ(result_.error, c.error);
    }
}

TEST(Door32Sys, ANodeWithOnlyDoor32SysRunsTheCall) {
    // Handle 1 is open in the scenario's child; the scripted line stands
    // for it. Three minutes bring the warning at the first poll.
    Node node = door32_node(Door32Lines().set(9, "3").text());
    Script script;
    // Emulation 1 must pick welcomeG, and 3 minutes is under the warning's 5. The space is a key
    // the any-key prompt accepts, so the call can run to its normal end.
    script.expect_caller("\x1b[1mHello G").expect_caller(WARNING).caller_sends(" ");
    ScenarioResult r = run_door(node, script);
    ASSERT_TRUE(ended_with(r, 0));
    EXPECT_EQ(r.port_opened, 0);
    EXPECT_TRUE(r.line_started);
    // The summary page: node, the speed, the caller's name, the level.
    EXPECT_EQ(r.screen.rows[23].substr(0, 48), " 7 (38400) Jane Caller" + std::string(26, ' '))
        << r.transcript();
    EXPECT_NE(r.screen.rows[24].find("Level =  55"), std::string::npos) << r.screen.rows[24];
}

TEST(Door32Sys, DoorSysWinsWhenBothAreThere) {
    DoorSys sys;
    sys.set(10, "Door Sys Caller").set(20, "NG");
    Node node = door32_node(Door32Lines().text());
    node.door_sys(sys.text());
    Script script;
    script.expect_caller(ANY_KEY).caller_sends(" ");
    ScenarioResult r = run_door(node, script);
    ASSERT_TRUE(ended_with(r, 0));
    EXPECT_NE(r.screen.rows[23].find("Door Sys Caller"), std::string::npos) << r.transcript();
    // DOOR32.SYS says ANSI and DOOR.SYS says NG, so the ANSI welcome would appear if any emulation
    // from the losing file got through.
    EXPECT_EQ(r.caller.find("Hello G"), std::string::npos);
}

// A host that gives the door its line on the command line may write any
// handle, as one that always writes -1 does: it is neither used nor
// checked, and the call runs on the line the command line named.
TEST(Door32Sys, WithTheLineNamedTheHandleIsNotChecked) {
    struct Case {
        const char* name;
        std::string text;
    };
    const Case cases[] = {
        {"-1 as some hosts always write it",
         Door32Lines().set(2, "-1").set(3, "115200").set(9, "546").text()},
        {"a handle that is not open", Door32Lines().set(2, "987").text()},
        {"the lowest handle there is", Door32Lines().set(2, "-2147483648").text()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Node node = door32_node(c.text);
        // This alone makes these handles acceptable: without it, -1 and 987 end the door in
        // BadValuesEndTheDoorBeforeItStarts.
        node.line_named = true;
        Script script;
        script.expect_caller("\x1b[1mHello G").expect_caller("To Continue").caller_sends(" ");
        ScenarioResult r = run_door(node, script);
        ASSERT_TRUE(ended_with(r, 0)) << r.std_out << r.std_err;
        EXPECT_EQ(r.port_opened, 0);
        EXPECT_TRUE(r.line_started);
        // An unusable handle must not even bring a diagnostic when the line was named.
        EXPECT_EQ(r.std_err, "");
        EXPECT_NE(r.screen.rows[23].find("Jane Caller"), std::string::npos) << r.transcript();
    }
}

TEST(Door32Sys, BadValuesEndTheDoorBeforeItStarts) {
    struct Case {
        const char* name;
        std::string text;
        std::string message;
    };
    const Case cases[] = {
        {"a handle that is not open", Door32Lines().set(2, "987").text(),
         "handle 987 is not an open descriptor: Bad file descriptor"},
        {"a negative handle", Door32Lines().set(2, "-1").text(),
         "handle -1 is not an open descriptor: Bad file descriptor"},
        {"a speed that is no number", Door32Lines().set(3, "fast").text(),
         "line 3 (\"fast\") is not a number"},
        {"a line without a handle", Door32Lines().text(1),
         "handle (none) is not an open descriptor"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScenarioResult r = run_door(door32_node(c.text), Script{});
        EXPECT_TRUE(ended_with(r, 1));
        // The 29 characters are the two newlines and the 27 of the heading, so nothing may be
        // printed before it.
        EXPECT_EQ(r.std_out.substr(0, 29), "\n\nCould Not Read DOOR32.SYS: ") << r.std_out;
        EXPECT_NE(r.std_out.find(c.message), std::string::npos) << r.std_out;
        // The same reason goes to both streams, but only this check asks for the file's path in
        // front of it.
        EXPECT_NE(r.std_err.find("/drop/door32.sys: " + c.message), std::string::npos) << r.std_err;
        EXPECT_EQ(r.caller, "");
        EXPECT_EQ(r.port_opened, -1);
    }
}

// WWIV writes comm type 0 with the caller's socket on line 2: a local call
// nobody would see. Refused, unless the command line named the line; a
// sysop's local test, whose line 2 names no such descriptor, runs.
TEST(Door32Sys, ALocalCallThatNamesTheCallersOpenLineIsRefused) {
    struct Case {
        const char* name;
        int callers_line;
        bool line_named;
        int exit_code;
    };
    // Comm type 0 and handle 5 are the same in every case. Refusal needs descriptor 5 to be the
    // caller's line and no line named; changing either one lets the call run.
    const Case cases[] = {
        {"the caller's socket named as local", 5, false, 1},
        {"the same with --line", 5, true, 0},
        {"a sysop's local test", -1, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Node node = door32_node(Door32Lines().set(1, "0").set(2, "5").text());
        node.callers_line_handle = c.callers_line;
        node.line_named = c.line_named;
        Script script;
        // A refused door ends before any prompt, so its script stays empty. The calls that run are
        // local, so the prompt is awaited on the local screen and answered by the sysop's key.
        if (c.exit_code == 0) script.expect_local("To Continue").sysop_key(' ');
        ScenarioResult r = run_door(node, script);
        EXPECT_TRUE(ended_with(r, c.exit_code)) << r.transcript();
        bool refused =
            r.std_err.find(
                "line 1 says a local caller, but line 2 names descriptor 5, "
                "the caller's open line: give --line, or use DOOR.SYS") != std::string::npos;
        // Checked both ways: the message must be there when the door refuses and absent when the
        // call runs.
        EXPECT_EQ(refused, c.exit_code == 1) << r.std_err;
    }
}
