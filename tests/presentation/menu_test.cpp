// Menu mode: the caller picks screens of the list by number, switches
// colour with C and leaves with X; choices out of range or past the list's
// end are told and the menu comes round again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "call_bytes.h"

namespace {

using call::CRLF;

const std::string MENU_PLAIN = "menu\r\n";
const std::string MENU_ANSI = "\x1b[36mmenu\r\n";

Node menu_node(const std::string& list, const std::string& menu_count = "3") {
    ConfigFields config;
    config.menu_count = menu_count;
    Node node = call::node(false, config);
    node.file("tavlist", MENU_PLAIN)
        .file("tavlistG", MENU_ANSI)
        .file("LIST", list)
        .file("ONE", "one\r\n")
        .file("TWO", "two\r\n")
        .file("THREE", "three\r\n");
    return node;
}

// The menu screen and the question, up to where the caller types.
std::string menu_pass(bool ansi, const std::string& count = "3") {
    if (ansi)
        return call::screen(true, MENU_ANSI) + call::GREEN + "Which File Would You Like To See ?" +
               call::WHITE + " (1 - " + count + ") " + call::WHITE;
    return call::screen(false, MENU_PLAIN) + "Which File Would You Like To See ? (1 - " + count +
           ") ";
}

std::string leaving(bool ansi) {
    return "X" + CRLF + call::closing(ansi) + call::sign_off(ansi);
}

const std::string UNABLE = call::error(false, "Unable to Open File!");

// The welcome, then each answer at the menu, then X.
Script menu_script(const std::vector<std::string>& answers, bool any_key_after_each) {
    Script script;
    call::answer_any_key(script, 1, false);
    for (const std::string& answer : answers) {
        script.expect_caller("(1 - ").caller_sends(answer + "\r");
        if (any_key_after_each) call::answer_any_key(script, 1, false);
    }
    script.expect_caller("(1 - ").caller_sends("x\r");
    return script;
}

}  // namespace

TEST(Menu, ChoicesShowTheListsEntries) {
    struct Case {
        const char* name;
        std::string list;
        std::string menu_count;
        std::vector<std::string> answers;
        std::vector<std::string> echoes;
        std::vector<std::string> shown;
    };
    const std::string one = call::screen(false, "one\r\n");
    const std::string two = call::screen(false, "two\r\n");
    const std::string three = call::screen(false, "three\r\n");
    const Case cases[] = {
        {"a good choice", "ONE TWO THREE\r\n", "3", {"2"}, {"2"}, {two}},
        // The list is rewound after every choice.
        {"the same choice twice", "ONE TWO THREE\r\n", "3", {"3", "3"}, {"3", "3"}, {three, three}},
        {"then another", "ONE\r\nTWO\r\nTHREE\r\n", "3", {"3", "1"}, {"3", "1"}, {three, one}},
        {"two digits", "A B C D E F G H I J K TWO\r\n", "12", {"12"}, {"12"}, {two}},
        {"a third digit cannot be typed",
         "A B C D E F G H I J K TWO\r\n",
         "12",
         {"123"},
         {"12"},
         {two}},
        {"digits then a letter", "A B C D TWO\r\n", "5", {"5X"}, {"5X"}, {two}},
        {"past the end: the last entry", "ONE TWO\r\n", "5", {"4"}, {"4"}, {two}},
        {"past the end token: its name", "ONE 9END TWO\r\n", "3", {"3"}, {"3"}, {UNABLE}},
        {"an empty list names nothing", "", "3", {"1"}, {"1"}, {UNABLE}},
        {"an entry without its file", "ONE GONE\r\n", "3", {"2"}, {"2"}, {UNABLE}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScenarioResult r = run_door(menu_node(c.list, c.menu_count), menu_script(c.answers, true));
        ASSERT_TRUE(ended_with(r, 0));

        std::string expected = call::welcome(false);
        for (size_t i = 0; i < c.shown.size(); ++i)
            expected += menu_pass(false, c.menu_count) + c.echoes[i] + CRLF + c.shown[i] + CRLF +
                        call::any_key(false);
        expected += menu_pass(false, c.menu_count) + leaving(false);
        EXPECT_EQ(scenario_escape(r.caller), scenario_escape(expected));
    }
}

TEST(Menu, EndTokenThatNamesAFile) {
    Node node = menu_node("ONE 9END\r\n");
    node.file("9END", "nine\r\n");
    ScenarioResult r = run_door(node, menu_script({"3"}, true));
    ASSERT_TRUE(ended_with(r, 0));
    EXPECT_TRUE(caller_saw(r, "3\r\n" + call::screen(false, "nine\r\n") + CRLF));
}

TEST(Menu, InvalidSelectionPausesAndAsksAgain) {
    struct Case {
        const char* name;
        std::string menu_count;
        std::string answer;
        std::string echo;
    };
    const Case cases[] = {
        {"above the count", "3", "4", "4"}, {"zero", "3", "0", "0"},
        {"negative", "3", "-1", "-1"},      {"Enter alone", "3", "", ""},
        {"not a number", "3", "AB", "AB"},  {"count of zero rejects 1", "0", "1", "1"},
    };
    const ScenarioResult leave_at_once =
        run_door(menu_node("ONE TWO THREE\r\n"), menu_script({}, false));
    ASSERT_TRUE(ended_with(leave_at_once, 0));

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScenarioResult r =
            run_door(menu_node("ONE TWO THREE\r\n", c.menu_count), menu_script({c.answer}, false));
        ASSERT_TRUE(ended_with(r, 0));
        EXPECT_EQ(scenario_escape(r.caller),
                  scenario_escape(call::welcome(false) + menu_pass(false, c.menu_count) + c.echo +
                                  CRLF + "\r\nInvalid Selection!\r\n" + CRLF + call::BELL +
                                  menu_pass(false, c.menu_count) + leaving(false)));
        // 36 ticks are about two seconds.
        int64_t pause_ms = r.virtual_ms - leave_at_once.virtual_ms;
        EXPECT_GE(pause_ms, 1900);
        EXPECT_LE(pause_ms, 2100);
    }
}

TEST(Menu, InvalidSelectionIsRedForAnsi) {
    Node node = menu_node("ONE\r\n");
    node.door_sys(call::door_sys(true).text());
    Script script;
    call::answer_any_key(script, 1, true);
    script.expect_caller("(1 - 3) ")
        .caller_sends("7\r")
        .expect_caller("(1 - 3) ")
        .caller_sends("X\r");
    ScenarioResult r = run_door(node, script);
    ASSERT_TRUE(ended_with(r, 0));
    EXPECT_TRUE(
        caller_saw(r, "7\r\n" + call::error(true, "\r\nInvalid Selection!\r\n") + menu_pass(true)));
}

TEST(Menu, ColourSwitchesBothWays) {
    Script script;
    call::answer_any_key(script, 1, false);
    script.expect_caller("(1 - 3) ").caller_sends("c\r");
    script.expect_caller("(1 - 3) ").caller_sends("C5\r");
    script.expect_caller("(1 - 3) ").caller_sends("C\r");
    script.expect_caller("(1 - 3) ").caller_sends("X\r");
    ScenarioResult r = run_door(menu_node("ONE TWO THREE\r\n"), script);
    ASSERT_TRUE(ended_with(r, 0));
    // Everything after a switch comes in the other form, the closing and
    // the banner too.
    EXPECT_EQ(scenario_escape(r.caller),
              scenario_escape(call::welcome(false) + menu_pass(false) + "C" + CRLF +
                              menu_pass(true) + "C5" + CRLF + menu_pass(false) + "C" + CRLF +
                              menu_pass(true) + leaving(true)));
}

TEST(Menu, ACallerWhoseTerminalEchoesIsNotEchoedTwice) {
    // A telnet client that refused the door's echo shows the typing itself:
    // the answer is not sent back to it, and everything else is.
    for (bool echoes : {false, true}) {
        SCOPED_TRACE(echoes ? "caller echoes" : "door echoes");
        Node node = menu_node("ONE TWO THREE\r\n");
        node.caller_echoes = echoes;
        ScenarioResult r = run_door(node, menu_script({"2"}, true));
        EXPECT_TRUE(ended_with(r, 0));
        std::string question = menu_pass(false);
        EXPECT_TRUE(caller_saw(r, question + (echoes ? "" : "2") + CRLF));
        EXPECT_TRUE(caller_saw(r, call::screen(false, "two\r\n")));
        // The sysop's console shows the answer either way.
        EXPECT_TRUE(local_saw(r, "(1 - 3) 2"));
    }
}
