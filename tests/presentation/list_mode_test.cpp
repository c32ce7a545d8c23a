// A call in list mode from the welcome screen to the farewell: every screen
// of the list in turn, the continue question, the end token, and a list
// file that is missing or cannot be read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "call_bytes.h"
#include "support/temp_dir.h"

namespace {

using call::CRLF;

// Two one-line screens; with ANSI the first has a G form, the second not.
// The menu screen's G form alone does not make a menu.
Node two_screen_node(bool ansi, const ConfigFields& config = {}) {
    Node node = call::node(ansi, config);
    node.file("LIST", "ONE TWO\r\n")
        .file("ONE", "one\r\n")
        .file("ONEG", "\x1b[32mone\r\n")
        .file("TWO", "two\r\n")
        .file("tavlistG", "menu\r\n");
    return node;
}

std::string one(bool ansi) {
    return call::screen(ansi, ansi ? "\x1b[32mone\r\n" : "one\r\n");
}
std::string two(bool ansi) {
    return call::screen(ansi, "two\r\n");
}

}  // namespace

TEST(ListMode, WholeCallFromWelcomeToFarewell) {
    for (bool ansi : {false, true}) {
        SCOPED_TRACE(ansi ? "ANSI caller" : "plain caller");
        Script script;
        call::answer_any_key(script, 3, ansi);
        ScenarioResult r = run_door(two_screen_node(ansi), script);
        ASSERT_TRUE(ended_with(r, 0));
        EXPECT_EQ(scenario_escape(r.caller),
                  scenario_escape(call::welcome(ansi) + call::list_entry(ansi, one(ansi)) +
                                  call::list_entry(ansi, two(ansi)) + call::closing(ansi) +
                                  call::sign_off(ansi)));
        EXPECT_TRUE(local_saw(r, "Returning to Test BBS.\r\n"));
    }
}

TEST(ListMode, ContinueQuestionAfterEachScreen) {
    const std::string ansi_question = call::GREEN + "Would You Like To Continue ? " + call::YELLOW +
                                      "(" + call::RED + "Y" + call::YELLOW + "/n) " + call::WHITE;
    struct Case {
        const char* name;
        bool ansi;
        const char* answer;
        const char* echo;
        bool stops;
    };
    const Case cases[] = {
        {"N stops", false, "N", "N", true},
        {"lower-case n stops", false, "n", "N", true},
        {"only the first character counts", false, "NO", "NO", true},
        {"N stops, ANSI", true, "N", "N", true},
        {"Enter goes on", false, "", "", false},
        {"Y goes on", false, "y", "Y", false},
        {"anything but N goes on", false, "YN", "YN", false},
    };
    ConfigFields config;
    config.continue_prompt = "1";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string question = c.ansi ? ansi_question : call::CONTINUE_PLAIN;
        Script script;
        call::answer_any_key(script, 1, c.ansi);
        script.expect_caller(question).caller_sends(std::string(c.answer) + "\r");
        if (!c.stops) {
            // A yes still meets the any-key prompt before the next screen.
            call::answer_any_key(script, 1, c.ansi);
            script.expect_caller(question).caller_sends("\r");
            call::answer_any_key(script, 1, c.ansi);
        }
        ScenarioResult r = run_door(two_screen_node(c.ansi, config), script);
        ASSERT_TRUE(ended_with(r, 0));

        std::string expected = call::welcome(c.ansi) + one(c.ansi) + question + c.echo + CRLF;
        if (!c.stops)
            expected +=
                call::any_key(c.ansi) + two(c.ansi) + question + CRLF + call::any_key(c.ansi);
        expected += call::closing(c.ansi) + call::sign_off(c.ansi);
        EXPECT_EQ(scenario_escape(r.caller), scenario_escape(expected));
    }
}

TEST(ListMode, WhereTheListEnds) {
    const std::string one = call::screen(false, "one\r\n");
    const std::string two = call::screen(false, "two\r\n");
    const std::string three = call::screen(false, "three\r\n");
    struct Case {
        const char* name;
        std::string list;
        std::vector<std::string> shown;
    };
    const Case cases[] = {
        {"empty list", "", {}},
        {"only blanks and line ends", " \r\n\t\r\n", {}},
        {"first token begins with 9", "9END ONE\r\n", {}},
        // The end token names a file that exists; it is still not shown,
        // and nothing behind it is read.
        {"third token begins with 9", "ONE TWO 9END THREE\r\n", {one, two}},
        {"no end token, mixed separators", "ONE\tTWO\r\n\r\nTHREE", {one, two, three}},
        {"a missing screen is passed over", "ONE GONE TWO\r\n", {one, call::NO_SCREEN, two}},
        // Case is ignored in every part of the path, directories too.
        {"a path in another case", "ART\\one\r\n", {call::screen(false, "art one\r\n")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Node node = call::node(false);
        node.file("LIST", c.list)
            .file("ONE", "one\r\n")
            .file("TWO", "two\r\n")
            .file("THREE", "three\r\n")
            .file("9END", "nine\r\n")
            .file("art/one", "art one\r\n");
        Script script;
        call::answer_any_key(script, 1 + int(c.shown.size()), false);
        ScenarioResult r = run_door(node, script);
        ASSERT_TRUE(ended_with(r, 0));

        std::string expected = call::welcome(false);
        for (const std::string& shown : c.shown)
            expected += call::list_entry(false, shown);
        expected += call::closing(false) + call::sign_off(false);
        EXPECT_EQ(scenario_escape(r.caller), scenario_escape(expected));
    }
}

TEST(ListMode, MissingWelcomeStillPauses) {
    Node node = two_screen_node(false);
    node.files.erase("welcome");
    Script script;
    call::answer_any_key(script, 3, false);
    ScenarioResult r = run_door(node, script);
    ASSERT_TRUE(ended_with(r, 0));
    const std::string start = call::clear(false) + call::NO_SCREEN + CRLF + CRLF +
                              call::ANY_KEY_PLAIN + call::erase_plain(28) + one(false);
    EXPECT_EQ(scenario_escape(r.caller.substr(0, start.size())), scenario_escape(start));
}

TEST(ListMode, ListFileThatFailsEndsWithErrorlevel255) {
    const std::string locate = "\r\nPlease Notify Sysop! Unable to Locate Data File!\r\n";
    const std::string open = "\r\nPlease Notify Sysop! Unable to Open Data File!\r\n";
    struct Case {
        const char* name;
        bool ansi;
        Node node;
        std::string message;
        // How the host's log line ends: the file and the reason.
        std::string log_end;
    };
    ConfigFields no_path;
    no_path.list_path = "";
    ConfigFields other_path;
    other_path.list_path = "NOLIST";
    const std::string not_found = ": No such file or directory\n";
    std::vector<Case> cases = {
        {"list missing", true, two_screen_node(true, other_path), locate, "/NOLIST" + not_found},
        {"empty list path", false, two_screen_node(false, no_path), locate, "/" + not_found},
        // The menu screen does not spare the list: it is opened first.
        {"menu mode, list missing", false,
         two_screen_node(false, other_path).file("tavlist", "menu\r\n"), locate,
         "/NOLIST" + not_found},
    };
    // A directory of the list's name is there but is no list to read.
    Node list_is_directory = two_screen_node(false);
    list_is_directory.files.erase("LIST");
    list_is_directory.directory("LIST");
    cases.push_back(
        {"list is a directory", false, list_is_directory, open, "/LIST: Is a directory\n"});
    if (temp_dir_modes_enforced()) {
        Node unreadable = two_screen_node(false);
        unreadable.modes["LIST"] = 0;
        cases.push_back(
            {"list without read access", false, unreadable, open, "/LIST: Permission denied\n"});
    }

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Script script;
        call::answer_any_key(script, 1, c.ansi);
        ScenarioResult r = run_door(c.node, script);
        ASSERT_TRUE(ended_with(r, -1));
        EXPECT_EQ(r.status, 255);
        // No closing line: the banner follows the message at once.
        EXPECT_EQ(scenario_escape(r.caller),
                  scenario_escape(call::welcome(c.ansi) + call::error(c.ansi, c.message) +
                                  call::sign_off(c.ansi)));
        // The host's log learns which file and why, the node's directory in front.
        const std::string what = c.message == locate ? "tavmer: cannot find the list file /"
                                                     : "tavmer: cannot open the list file /";
        EXPECT_EQ(r.std_err.substr(0, what.size()), what) << r.std_err;
        ASSERT_GE(r.std_err.size(), c.log_end.size());
        EXPECT_EQ(r.std_err.substr(r.std_err.size() - c.log_end.size()), c.log_end) << r.std_err;
    }
}
