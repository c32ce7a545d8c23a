// The call log through whole calls: the start and the end of each, the
// sysop's chat and time keys, the credit, and a log that cannot be opened.
#include "caller/call_log.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "caller/caller_info.h"
#include "support/node_files.h"
#include "support/scenario.h"
#include "support/temp_dir.h"

namespace {

constexpr char ANY_KEY[] = "Press [Any Key] To Continue ";

// --log as the child inherits it.
struct LogTo {
    explicit LogTo(const std::string& path) { call_log_path = path; }
    ~LogTo() { call_log_path.clear(); }
};

std::vector<std::string> log_lines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// "YYYY-MM-DD HH:MM:SS node N pid P: text" -> text, or "" when the
// prefix is not of that form.
std::string event_of(const std::string& line, int node) {
    const std::string node_part = " node " + std::to_string(node) + " pid ";
    if (line.size() < 20 || line[4] != '-' || line[10] != ' ' || line[13] != ':') return "";
    if (line.compare(19, node_part.size(), node_part) != 0) return "";
    size_t colon = line.find(": ", 19 + node_part.size());
    return colon == std::string::npos ? "" : line.substr(colon + 2);
}

Node credit_node() {
    ConfigFields config;
    config.credit_enabled = "1";
    DoorSys sys;
    sys.set(10, "Jane Caller").set(20, "NG").set(4, "3").set(19, "45").set(14, "SECRET");
    Node node = node_with(config, sys);
    node.file("welcome", "Hello\r\n").file("LIST", "A\r\n").file("A", "a\r\n");
    std::string record(141, '\0');
    node.file("drop/QELDOS.DAT", record);
    return node;
}

}  // namespace

TEST(CallLog, ANormalCallWithTheCreditWritten) {
    TempDir logs;
    LogTo log(logs.at("calls.log"));
    Script script;
    script.expect_caller(ANY_KEY).sysop_up().sysop_f10().expect_caller("Hi, This Is");
    script.wait(61).caller_sends("\x18");
    script.expect_caller(ANY_KEY).caller_sends(" ");
    ScenarioResult r = run_door(credit_node(), script);
    ASSERT_TRUE(ended_with(r, 0));

    std::vector<std::string> events;
    for (const std::string& line : log_lines(logs.at("calls.log")))
        events.push_back(event_of(line, 3));
    const std::vector<std::string> expected = {
        "start: Jane Caller, line COM1, 45 minutes left",
        "sysop added 5 minutes, credit 5",
        "chat begun",
        "chat ended, 1 minutes of credit",
        // Up's 5, the chat's minute and the one every call gets; the chat
        // came before the list, where the credit's own stopwatch starts.
        "credit written: 7 minutes, QELDOS.DAT credit 7",
        "end: normal end, errorlevel 0",
    };
    EXPECT_EQ(events, expected);
    std::ifstream in(logs.at("calls.log"));
    std::stringstream all;
    all << in.rdbuf();
    EXPECT_EQ(all.str().find("SECRET"), std::string::npos);
    EXPECT_NE(all.str().find(" pid "), std::string::npos);
}

TEST(CallLog, EndingsSayWhyWithTheErrorlevel) {
    struct Case {
        const char* name;
        Script script;
        std::string end;
    };
    Case cases[] = {
        {"host hangs up", Script().expect_caller(ANY_KEY).host_hangs_up(),
         "end: carrier lost, errorlevel 157"},
        {"carrier drops", Script().expect_caller(ANY_KEY).drop_carrier(),
         "end: carrier lost, errorlevel 157"},
        {"sysop's F8", Script().expect_caller(ANY_KEY).sysop_f8(),
         "end: sysop returned the caller to the BBS, errorlevel 0"},
        {"silence", Script().expect_caller(ANY_KEY).wait(300),
         "end: no response in 4 minutes, errorlevel 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir logs;
        LogTo log(logs.at("calls.log"));
        ScenarioResult r = run_door(credit_node(), c.script);
        EXPECT_TRUE(r.ended) << r.transcript();
        std::vector<std::string> lines = log_lines(logs.at("calls.log"));
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(event_of(lines[0], 3), "start: Jane Caller, line COM1, 45 minutes left");
        EXPECT_EQ(event_of(lines[1], 3), c.end);
    }
}

TEST(CallLog, ALogThatCannotBeOpenedIsOneWarning) {
    TempDir logs;
    LogTo log(logs.at("no/such/dir/calls.log"));
    Script script;
    script.expect_caller(ANY_KEY).caller_sends(" ");
    ScenarioResult r = run_door(credit_node(), script);
    ASSERT_TRUE(ended_with(r, 0));
    EXPECT_EQ(r.std_err, "tavmer: cannot open the call log " + logs.at("no/such/dir/calls.log") +
                             ": No such file or directory; the call goes on without it\n");
}

// The peer the machine names ends the start line; a local caller has no
// line, so none is named, and a line without a peer leaves it as it was.
TEST(CallLog, TheStartLineNamesTheCallersPeer) {
    struct Case {
        const char* name;
        const char* port;
        const char* peer;
        const char* start;
    };
    const Case cases[] = {
        {"socket", "COM1:", "192.0.2.7:4000",
         "start: Jane Caller, line COM1, 45 minutes left, from 192.0.2.7:4000"},
        {"no peer", "COM1:", "", "start: Jane Caller, line COM1, 45 minutes left"},
        {"local", "COM0:", "192.0.2.7:4000", "start: Jane Caller, line local, 45 minutes left"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir logs;
        LogTo log(logs.at("calls.log"));
        Node node = credit_node();
        DoorSys sys;
        sys.set(1, c.port).set(10, "Jane Caller").set(20, "NG").set(4, "3").set(19, "45");
        node.door_sys(sys.text());
        node.peer = c.peer;
        ScenarioResult r = run_door(node, Script().expect_caller(ANY_KEY).drop_carrier());
        EXPECT_TRUE(r.ended) << r.transcript();
        std::vector<std::string> lines = log_lines(logs.at("calls.log"));
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(event_of(lines[0], 3), c.start);
    }
}

// Diagnostics are in the log too, where they happen: one of a start that
// fails before the drop file is read says "node -"; one during the call
// comes between the start and the end.
TEST(CallLog, DiagnosticsAreLoggedWithTheNodeOnceItIsKnown) {
    TempDir logs;
    LogTo log(logs.at("calls.log"));
    Node no_drop = credit_node();
    no_drop.files.erase("drop/DOOR.SYS");
    ScenarioResult r = run_door(no_drop, Script());
    EXPECT_TRUE(ended_with(r, 1)) << r.transcript();
    std::vector<std::string> lines = log_lines(logs.at("calls.log"));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].compare(19, 10, " node - pi"), 0) << lines[0];
    EXPECT_NE(lines[0].find(": cannot read the drop file /"), std::string::npos) << lines[0];
    EXPECT_EQ(lines[0].find("tavmer:"), std::string::npos) << lines[0];

    TempDir logs2;
    LogTo log2(logs2.at("calls.log"));
    Node no_list = credit_node();
    no_list.files.erase("LIST");
    r = run_door(no_list, Script().expect_caller(ANY_KEY).caller_sends(" "));
    EXPECT_TRUE(ended_with(r, -1)) << r.transcript();
    std::vector<std::string> events;
    for (const std::string& line : log_lines(logs2.at("calls.log")))
        events.push_back(event_of(line, 3));
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[1].rfind("cannot find the list file /", 0), 0u) << events[1];
    EXPECT_EQ(events[2], "end: list file failed, errorlevel 255");
}

TEST(CallLog, ControlBytesInANameDoNotBreakTheLine) {
    caller_info = CallerInfo{};
    caller_info.node_number = 2;
    std::string line = call_log_line(0, "start: Evil\r\n\x1b[2J");
    EXPECT_EQ(line.back(), '\n');
    EXPECT_EQ(line.find('\n'), line.size() - 1);
    EXPECT_NE(line.find("start: Evil???[2J"), std::string::npos) << line;
}

// A file of another kind given as DOOR.SYS (a wrong choice of drop file
// type) is read as the format says, but the start line tells the sysop.
TEST(CallLog, TheStartLineDoubtsADoorSysOfAnotherKind) {
    struct Case {
        const char* name;
        std::string door_sys;
        int node;  // as the file says
        std::string doubt;
    };
    DoorSys good;
    good.set(1, "COM1:").set(10, "Jane Caller").set(20, "NG").set(19, "45");
    DoorSys no_minutes = good;
    no_minutes.set(19, "lots");
    const Case cases[] = {
        {"a DOOR.SYS", good.text(), 3, ""},
        {"TRIBBS.SYS",
         "237\r\nJane Caller\r\nSECRET\r\n30\r\nN\r\nY\r\n45\r\n555-1212\r\nSpringfield\r\n"
         "01/01/80\r\n1\r\n1\r\n38400\r\n",
         0, "; DOOR.SYS line 1 is \"237\": not a port; is this a DOOR.SYS?"},
        {"minutes that are no number", no_minutes.text(), 1,
         "; DOOR.SYS line 19 is \"lots\": not a number of minutes; is this a DOOR.SYS?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir logs;
        LogTo log(logs.at("calls.log"));
        Node node = credit_node();
        node.door_sys(c.door_sys);
        ScenarioResult r = run_door(node, Script().expect_caller(ANY_KEY).drop_carrier());
        EXPECT_TRUE(r.ended) << r.transcript();
        std::vector<std::string> lines = log_lines(logs.at("calls.log"));
        ASSERT_FALSE(lines.empty());
        std::string start = event_of(lines[0], c.node);
        ASSERT_GE(start.size(), c.doubt.size()) << lines[0];
        EXPECT_EQ(start.substr(start.size() - c.doubt.size()), c.doubt) << start;
        if (c.doubt.empty()) {
            EXPECT_EQ(start.find("is this a DOOR.SYS"), std::string::npos) << start;
        }
    }
}
