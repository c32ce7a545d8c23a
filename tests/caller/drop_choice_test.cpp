// Which drop file the door reads: DOOR.SYS, then DOOR32.SYS, DORINFO1.DEF
// (or the one DORINFOn.DEF there is), CHAIN.TXT, in any case; the one
// --drop names by its name; and the same ending for a file of any format
// that cannot be read or holds a bad value.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "caller/drop_file.h"
#include "support/node_files.h"
#include "support/scenario.h"

namespace {

// Part of the prompt the door shows before it goes on; the script waits for it before sending a
// key.
constexpr char ANY_KEY[] = "To Continue";

std::string crlf(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += line + "\r\n";
    return text;
}

std::string dorinfo(const std::string& first, const std::string& graphics = "1",
                    const std::string& port = "COM1") {
    return crlf({"My BBS", "Dick", "Dennison", port, "38400 BAUD,N,8,1", "0", first, "Caller",
                 "Dialtown", graphics, "30", "45"});
}

std::string chain(const std::string& real_name) {
    std::vector<std::string> lines = {"7",     "ALIAS",    real_name, "",     "30",         "F",
                                      "0",     "12/24/26", "80",      "25",   "40",         "0",
                                      "0",     "1",        "1",       "2700", "/g/",        "/d/",
                                      "x.log", "2400",     "1",       "BBS",  "Wanda Sysop"};
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

// A node whose drop directory holds these files and no DOOR.SYS.
Node drop_node(const std::vector<std::pair<std::string, std::string>>& drop_files) {
    Node node;
    node.config(config_text());
    for (const auto& [name, text] : drop_files)
        node.file("drop/" + name, text);
    // The two welcome files differ in text, so finding "Hello G" in what the caller received tells
    // that the ANSI one was sent.
    node.file("welcome", "Hello\r\n").file("welcomeG", "\x1b[1mHello G\r\n").file("LIST", "\r\n");
    return node;
}

// An empty drop leaves the choice of file to the door. The script answers one prompt, which is
// enough for these calls to run to their end.
ScenarioResult call(const Node& node, const std::string& drop = "") {
    // The option is a global that the door reads, so it is set before the run and cleared after
    // it; otherwise the next call would still name this file.
    drop_option = drop;
    Script script;
    script.expect_caller(ANY_KEY).caller_sends(" ");
    ScenarioResult r = run_door(node, script);
    drop_option.clear();
    return r;
}

// The status bar's summary row: node, speed and the caller's name.
std::string summary(const ScenarioResult& r) {
    // Row 23 counts from 0, so it is the 24th on the screen. The 48 columns include the blanks
    // after the name, and the full comparison therefore also finds leftovers there.
    return r.screen.rows[23].substr(0, 48);
}

}  // namespace

TEST(DropChoice, EachFormatAloneRunsTheCall) {
    struct Case {
        const char* name;
        Node node;
        std::string summary;
        bool ansi;
    };
    // The node comes from the file's name for DORINFOn.DEF, so DORINFO3.DEF gives 3, and is 0 for
    // CHAIN.TXT. The speed takes five places, hence "( 2400)". " 1 (38400) Jose Caller" has 22
    // characters, and 26 blanks fill it to 48.
    const Case cases[] = {
        {"DORINFO1.DEF", drop_node({{"DORINFO1.DEF", dorinfo("Jose")}}),
         " 1 (38400) Jose Caller" + std::string(26, ' '), true},
        {"dorinfo1.def in lower case, plain text",
         drop_node({{"dorinfo1.def", dorinfo("Ann", "0")}}),
         " 1 (38400) Ann Caller" + std::string(27, ' '), false},
        {"the one DORINFOn.DEF: its node", drop_node({{"DORINFO3.DEF", dorinfo("Jose")}}),
         " 3 (38400) Jose Caller" + std::string(26, ' '), true},
        {"CHAIN.TXT", drop_node({{"CHAIN.TXT", chain("Carl Caller")}}),
         " 0 ( 2400) Carl Caller" + std::string(26, ' '), true},
        {"Chain.Txt in mixed case", drop_node({{"Chain.Txt", chain("Carl Caller")}}),
         " 0 ( 2400) Carl Caller" + std::string(26, ' '), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScenarioResult r = call(c.node);
        ASSERT_TRUE(ended_with(r, 0)) << r.transcript();
        // Port index 0 is COM1, which is what "COM1" in one format and port 1 in the other must
        // both lead to.
        EXPECT_EQ(r.port_opened, 0);
        EXPECT_EQ(summary(r), c.summary) << r.transcript();
        // Compares two truth values, so a plain-text caller who gets the ANSI welcome fails as
        // well as the reverse.
        EXPECT_EQ(r.caller.find("Hello G") != std::string::npos, c.ansi) << r.caller;
    }
}

TEST(DropChoice, TheFirstFormatThereWins) {
    // Each file names a different caller, so the name on the status bar tells which file was read.
    DoorSys sys;
    sys.set(10, "Door Sys Caller").set(20, "NG");
    std::string door32 =
        "2\r\n1\r\n38400\r\nBBS\r\n1\r\nDoor32 Caller\r\n\r\n50\r\n60\r\n1\r\n4\r\n";
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> files;
        std::string caller;
    };
    // The cases drop the leading format one at a time, so each step of the order is tested by
    // itself. The last one lists DORINFO2.DEF first, to show that DORINFO1.DEF wins by its name
    // and not by its place.
    const Case cases[] = {
        {"DOOR.SYS before the others",
         {{"DOOR.SYS", sys.text()},
          {"DOOR32.SYS", door32},
          {"DORINFO1.DEF", dorinfo("Jose")},
          {"CHAIN.TXT", chain("Carl Caller")}},
         "Door Sys Caller"},
        {"DOOR32.SYS before DORINFO1.DEF",
         {{"DOOR32.SYS", door32}, {"DORINFO1.DEF", dorinfo("Jose")}, {"CHAIN.TXT", chain("C")}},
         "Door32 Caller"},
        {"DORINFO1.DEF before CHAIN.TXT",
         {{"DORINFO1.DEF", dorinfo("Jose")}, {"CHAIN.TXT", chain("Carl Caller")}},
         "Jose Caller"},
        {"DORINFO1.DEF before the other nodes' DORINFOn.DEF",
         {{"DORINFO2.DEF", dorinfo("Two")}, {"DORINFO1.DEF", dorinfo("One")}},
         "One Caller"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScenarioResult r = call(drop_node(c.files));
        ASSERT_TRUE(ended_with(r, 0)) << r.transcript();
        EXPECT_NE(summary(r).find(c.caller), std::string::npos) << r.transcript();
    }
}

// --drop names the file: its name says how it is read, in any case.
TEST(DropChoice, TheFileDropNamesIsReadAsItsNameSays) {
    // Without --drop this directory would be refused, since it holds two DORINFOn.DEF files and
    // none for node 1. The option settles the choice, and the cases spell the names in another
    // case than the disk does.
    Node node = drop_node({{"DORINFO2.DEF", dorinfo("Two")},
                           {"dorinfo3.def", dorinfo("Three")},
                           {"chain.txt", chain("Carl Caller")}});
    struct Case {
        const char* drop;
        std::string summary;
    };
    const Case cases[] = {
        {"drop/DORINFO3.DEF", " 3 (38400) Three Caller"},
        {"drop/dorinfo2.def", " 2 (38400) Two Caller"},
        {"drop/CHAIN.TXT", " 0 ( 2400) Carl Caller"},
        {"drop/chain.txt", " 0 ( 2400) Carl Caller"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.drop);
        ScenarioResult r = call(node, c.drop);
        ASSERT_TRUE(ended_with(r, 0)) << r.transcript();
        // Only the start is compared, so the blanks after the name need not be spelled out.
        EXPECT_EQ(summary(r).substr(0, c.summary.size()), c.summary) << r.transcript();
    }
}

TEST(DropChoice, BadFilesEndWithTheirOwnMessageAndErrorlevelOne) {
    struct Case {
        const char* name;
        Node node;
        std::string told;        // on standard output
        std::string diagnostic;  // on standard error
    };
    // A directory under the file's name is found in the search but cannot be read as a file, which
    // gives the open failure without changing permissions.
    Node unreadable = drop_node({});
    unreadable.directory("drop/DORINFO1.DEF");
    // The message on standard output gives the name in capitals, while the diagnostic has the path
    // as it is on disk: dorinfo5.def is told as DORINFO5.DEF.
    const Case cases[] = {
        {"a port that is no port", drop_node({{"DORINFO1.DEF", dorinfo("Jose", "1", "LPT1")}}),
         "\n\nCould Not Read DORINFO1.DEF: line 4 (\"LPT1\") is not a COM port (COM0 to COM999)\n",
         "/drop/DORINFO1.DEF: line 4"},
        {"graphics out of range", drop_node({{"dorinfo5.def", dorinfo("Jose", "9")}}),
         "\n\nCould Not Read DORINFO5.DEF: line 10 (\"9\") is out of range\n",
         "/drop/dorinfo5.def: line 10"},
        {"a short CHAIN.TXT", drop_node({{"CHAIN.TXT", "1\nME\n"}}),
         "\n\nCould Not Read CHAIN.TXT: ends after line 2, before line 21 (the COM port)\n",
         "/drop/CHAIN.TXT: ends after line 2"},
        {"two nodes' DORINFOn.DEF and none for node 1",
         drop_node({{"DORINFO2.DEF", dorinfo("Two")}, {"DORINFO3.DEF", dorinfo("Three")}}),
         "\n\nCould Not Read DORINFOn.DEF: the drop directory holds DORINFO2.DEF, DORINFO3.DEF; "
         "name this node's with --drop\n",
         "holds DORINFO2.DEF, DORINFO3.DEF"},
        {"a DORINFO1.DEF that cannot be opened", unreadable, "\n\nCould Not Read DORINFO1.DEF\n",
         "cannot read the drop file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The script is empty because the door must stop before it prompts; the one in call()
        // would wait for a prompt that does not come.
        ScenarioResult r = run_door(c.node, Script{});
        EXPECT_TRUE(ended_with(r, 1));
        EXPECT_EQ(r.std_out, c.told);
        // Searched for as a part, because the full text also holds the path of the temporary node.
        EXPECT_NE(r.std_err.find(c.diagnostic), std::string::npos) << r.std_err;
        EXPECT_EQ(r.caller, "");
        // The value -1 means no port was opened: the file is judged before the caller's line is
        // touched.
        EXPECT_EQ(r.port_opened, -1);
    }
}
