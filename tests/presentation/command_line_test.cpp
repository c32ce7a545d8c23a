// The command line: which options the host takes and what the door gets.
#include "presentation/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using args = std::vector<std::string>;

// Builds argv as main gets it. The pointers refer to words and the array dies on return, so the
// result must hold its own text: some tests pass temporary words and read the result afterwards.
CommandLine parsed(const args& words) {
    std::vector<const char*> argv;
    for (const std::string& word : words)
        argv.push_back(word.c_str());
    // The null closes the array as in main's argv and is not counted, since argc comes from words.
    argv.push_back(nullptr);
    return command_line_parse(int(words.size()), argv.data());
}

// door_args starts with the program's name, passed through as it was typed.
struct RunCase {
    args words;
    std::string line_choice;
    bool telnet;
    args door_args;
};

TEST(CommandLine, RunTable) {
    // The host's options end at the first plain word, or at --, which is itself dropped. So
    // --bogus after NODE1.CNF goes to the door, and so does --odd.cnf after --. A lone - counts as
    // a plain word, and a repeated --line takes its last value.
    const RunCase cases[] = {
        {{"tavmer"}, "", false, {"tavmer"}},
        {{"tavmer", "NODE1.CNF"}, "", false, {"tavmer", "NODE1.CNF"}},
        {{"tavmer", "NODE1.CNF", "7", "--bogus"},
         "",
         false,
         {"tavmer", "NODE1.CNF", "7", "--bogus"}},
        {{"tavmer", "--line=fd:3", "A.CNF"}, "fd:3", false, {"tavmer", "A.CNF"}},
        {{"tavmer", "--line", "stdio", "--telnet"}, "stdio", true, {"tavmer"}},
        {{"tavmer", "--telnet", "--line=listen:0", "--", "--odd.cnf", "x"},
         "listen:0",
         true,
         {"tavmer", "--odd.cnf", "x"}},
        {{"tavmer", "--"}, "", false, {"tavmer"}},
        {{"tavmer", "-"}, "", false, {"tavmer", "-"}},
        {{"tavmer", "--line=/dev/ttyS1", "--line=stdio"}, "stdio", false, {"tavmer"}},
        {{"/usr/bin/tavmer", "C.CNF"}, "", false, {"/usr/bin/tavmer", "C.CNF"}},
    };
    for (const RunCase& c : cases) {
        CommandLine result = parsed(c.words);
        std::string shown = testing::PrintToString(c.words);
        EXPECT_EQ(result.action, command_action::run) << shown << ": " << result.error;
        EXPECT_EQ(result.line_choice, c.line_choice) << shown;
        EXPECT_EQ(result.telnet, c.telnet) << shown;
        EXPECT_EQ(result.door_args, c.door_args) << shown;
    }
}

TEST(CommandLine, DropCharsetAndLog) {
    CommandLine plain = parsed({"tavmer", "A.CNF"});
    EXPECT_EQ(plain.drop, "");
    EXPECT_EQ(plain.charset, "cp437");
    EXPECT_EQ(plain.log, "");

    // Both ways of giving a value are mixed. If utf8 were not taken with --charset, it would be
    // the first plain word and end the options before --log.
    CommandLine all = parsed({"tavmer", "--drop=/bbs/node3", "--charset", "utf8", "--log",
                              "/var/log/tavmer.log", "--line=fd:3", "A.CNF"});
    EXPECT_EQ(all.action, command_action::run) << all.error;
    EXPECT_EQ(all.drop, "/bbs/node3");
    EXPECT_EQ(all.charset, "utf8");
    EXPECT_EQ(all.log, "/var/log/tavmer.log");
    EXPECT_EQ(all.line_choice, "fd:3");
    // The extra parentheses keep the macro from splitting the list at its comma.
    EXPECT_EQ(all.door_args, (args{"tavmer", "A.CNF"}));
}

struct StopCase {
    args words;
    command_action action;
    std::string error;  // a part of it, for errors
};

TEST(CommandLine, HelpVersionAndErrors) {
    // Names must match whole, so --lines is unknown, and --telnet takes no value. An empty value
    // is refused like a missing one. Behind --, -h is the door's word and the call runs. A local
    // view conflicts with the stdio line but not with fd:3, and no view goes with stdio.
    const StopCase cases[] = {
        {{"tavmer", "--help"}, command_action::help, ""},
        {{"tavmer", "-h"}, command_action::help, ""},
        {{"tavmer", "--", "-h"}, command_action::run, ""},
        {{"tavmer", "--version", "X.CNF"}, command_action::version, ""},
        {{"tavmer", "--line=stdio", "--help"}, command_action::help, ""},
        {{"tavmer", "--bogus"}, command_action::error, "unknown option '--bogus'"},
        {{"tavmer", "-x", "A.CNF"}, command_action::error, "unknown option '-x'"},
        {{"tavmer", "--telnet=yes"}, command_action::error, "unknown option '--telnet=yes'"},
        {{"tavmer", "--lines=stdio"}, command_action::error, "unknown option"},
        {{"tavmer", "--line="}, command_action::error, "needs a value"},
        {{"tavmer", "--line"}, command_action::error, "needs a value"},
        {{"tavmer", "--drop="}, command_action::error, "option '--drop' needs a value"},
        {{"tavmer", "--log"}, command_action::error, "option '--log' needs a value"},
        {{"tavmer", "--charset=latin1"}, command_action::error, "is not cp437, utf8 or auto"},
        {{"tavmer", "--charset=utf8", "--help"}, command_action::help, ""},
        {{"tavmer", "--attach="}, command_action::error, "'--attach' needs a value"},
        {{"tavmer", "--attach"}, command_action::error, "'--attach' needs a value"},
        {{"tavmer", "--attach=/n/drop"}, command_action::attach, ""},
        {{"tavmer", "--view=remote"},
         command_action::error,
         "'--view=remote' is not local or none"},
        {{"tavmer", "--view"}, command_action::error, "'--view' needs a value"},
        {{"tavmer", "--view=local", "--line=stdio"}, command_action::error, "stdio line"},
        {{"tavmer", "--line=stdio", "--view=none"}, command_action::run, ""},
        {{"tavmer", "--view", "local", "--line=fd:3"}, command_action::run, ""},
    };
    for (const StopCase& c : cases) {
        CommandLine result = parsed(c.words);
        std::string shown = testing::PrintToString(c.words);
        EXPECT_EQ(result.action, c.action) << shown;
        // An empty part is found at the start of whatever string there is, so rows without an
        // error text pass here and rest on their action alone.
        EXPECT_NE(result.error.find(c.error), std::string::npos) << shown << ": " << result.error;
        if (c.action == command_action::error) {
            // An error is a single line and carries no line end of its own.
            EXPECT_EQ(result.error.find('\n'), std::string::npos) << shown;
        }
    }
}

TEST(CommandLine, AttachTakesItsPathEitherWay) {
    // The second form takes the path from the next word; IGNORED.CNF behind it neither replaces
    // the path nor makes an error.
    for (const args& words : {args{"tavmer", "--attach=/n/drop"},
                              args{"tavmer", "--attach", "/n/drop", "IGNORED.CNF"}}) {
        CommandLine result = parsed(words);
        EXPECT_EQ(result.action, command_action::attach) << testing::PrintToString(words);
        EXPECT_EQ(result.attach_path, "/n/drop") << testing::PrintToString(words);
    }
}

}  // namespace
