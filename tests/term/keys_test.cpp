// Key input through the whole door: the sysop's F8 and time keys, the
// caller's byte before the sysop's key, letters in upper case, the menu's
// two-character answer field and what the any-key prompt accepts.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "pc/keyboard.h"
#include "support/scenario.h"
#include "term/term_node.h"

using namespace term_test;

namespace {

const std::string CYAN = "\x1b[0;1;36m";
const std::string MENU_PROMPT_END = "(1 - 12) ";
constexpr int MENU_ENTRIES = 12;

// Menu mode with twelve entries, of which screens 1, 2, 4 and 12 exist.
Node menu_node(const Caller& caller = {}) {
    ConfigFields config;
    config.menu_count = std::to_string(MENU_ENTRIES);
    Node node = term_node(caller, config);
    std::string list;
    for (int i = 1; i <= MENU_ENTRIES; ++i)
        list += "s" + std::to_string(i) + (i % 4 == 0 ? "\r\n" : " ");
    node.file(config.list_path, list);
    node.file("tavlist", "MENU\r\n");
    for (int i : {1, 2, 4, 12})
        node.file("s" + std::to_string(i), "screen " + std::to_string(i));
    return node;
}

// Past the welcome screen to the menu's first question.
Script to_menu() {
    Script script;
    script.expect_caller("To Continue").caller_sends(" ").expect_caller(MENU_PROMPT_END);
    return script;
}

// What the door says on its way out.
std::string farewell(bool ansi) {
    return yellow(ansi) + "\r\n\r\nReturning to Test BBS.\r\n";
}

}  // namespace

TEST(TermKeys, F8SendsTheCallerBack) {
    struct Case {
        const char* name;
        bool ansi;
        bool during_display;
    };
    for (Case c : {Case{"at a prompt", true, false}, Case{"at a prompt plain", false, false},
                   Case{"at a line end of a display", true, true}}) {
        SCOPED_TRACE(c.name);
        Caller caller;
        caller.ansi = c.ansi;
        Node node = term_node(caller);
        node.file("welcome", "A\r\nB\r\nC\r\n");
        Script script;
        script.expect_caller(c.during_display ? "A" : "To Continue").sysop_f8();
        ScenarioResult r = run_door(node, script);

        EXPECT_TRUE(ended_with(r, 0));
        EXPECT_EQ(r.status, 0);
        // At a line end of a display the hotkey is acted on before the
        // next byte; at the prompt the prompt is left standing.
        std::string before =
            c.during_display
                ? clear_screen_bytes(true) + "\r\n" + YELLOW + "A\r\n"
                : up_to_first_any_key(c.ansi, "\r\n" + yellow(c.ansi) + "A\r\nB\r\nC\r\n\r\n");
        std::string red = c.ansi ? RED : "";
        EXPECT_EQ(r.caller,
                  before + "\r\n" + red + "Returning You To The BBS\r\n\x07" + farewell(c.ansi))
            << r.transcript();
    }
}

TEST(TermKeys, WhichSysopKeysALineEndOfADisplayTakes) {
    // The sysop presses a key while the screen is written, then F8. A key
    // the line end takes lets the F8 behind it act there too, before the
    // screen is out; one it leaves waits, and the F8 with it, for the
    // prompt after the screen.
    struct Case {
        const char* name;
        pc::Key key;
        bool taken;
    };
    const Case cases[] = {
        {"F1, no action", {0, pc::SCAN_F1}, true},
        {"PgUp, no action", {0, pc::SCAN_PGUP}, true},
        {"End, the keys page", {0, pc::SCAN_END}, true},
        {"Up, more time", {0, pc::SCAN_UP}, false},
        {"Down, less time", {0, pc::SCAN_DOWN}, false},
        {"Ctrl-F10, the answer to a page", {0, pc::SCAN_CTRL_F10}, false},
        {"Left, no hotkey", {0, pc::SCAN_LEFT}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Node node = term_node();
        node.file("welcome", "A\r\nB\r\nC\r\nD\r\n");
        Script script;
        script.expect_caller("A").sysop_key(c.key.ascii, c.key.scan).sysop_f8();
        ScenarioResult r = run_door(node, script);
        EXPECT_TRUE(ended_with(r, 0));
        size_t thrown_out = r.caller.find("Returning You To The BBS");
        ASSERT_NE(thrown_out, std::string::npos) << r.transcript();
        EXPECT_EQ(r.caller.find("D\r\n") > thrown_out, c.taken) << r.transcript();
    }
}

TEST(TermKeys, UpAndDownChangeTheTimeLimit) {
    // The sysop presses keys at the first any-key prompt; the caller answers
    // it after two and a half minutes, unless the time runs out first.
    struct Case {
        const char* name;
        int minutes_left;
        std::function<void(Script&)> press;
        bool expired;
        int32_t ends_at;  // the time runs out, or the caller answers
    };
    // The pauses of the farewell (and the closing screens) come on top.
    constexpr int32_t PAUSES_SECONDS = 7;
    const Case cases[] = {
        {"one minute runs out", 1, [](Script&) {}, true, 60},
        {"Up keeps the caller in", 1, [](Script& s) { s.sysop_up(); }, false, 150},
        {"Up twice, Down once", 1, [](Script& s) { s.sysop_up().sysop_up().sysop_down(); }, false,
         150},
        {"seven minutes last", 7, [](Script&) {}, false, 150},
        {"Down takes five of seven", 7, [](Script& s) { s.sysop_down(); }, true, 120},
        {"Down below zero", 3, [](Script& s) { s.sysop_down(); }, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Caller caller;
        caller.minutes_left = c.minutes_left;
        Script script;
        script.expect_caller("To Continue");
        c.press(script);
        script.wait(150).caller_sends(" ");
        ScenarioResult r = run_door(term_node(caller), script);
        EXPECT_TRUE(ended_with(r, 0));
        EXPECT_EQ(bool(caller_saw(
                      r, RED + "\r\n\r\nYour Time Has Expired!\r\n" + YELLOW + farewell(true))),
                  c.expired)
            << r.transcript();
        EXPECT_GE(r.seconds, c.ends_at) << r.transcript();
        EXPECT_LE(r.seconds, c.ends_at + PAUSES_SECONDS) << r.transcript();
    }
}

TEST(TermKeys, CallersByteBeforeSysopsKey) {
    // Both are waiting when the door looks: the caller's comes first, the
    // sysop's once the caller has nothing more.
    Script script = to_menu();
    script.wait(1).sysop_types("2").caller_sends("1").wait(1).caller_sends("\r");
    script.expect_caller("screen 12").expect_caller("To Continue").caller_sends(" ");
    script.expect_caller(MENU_PROMPT_END).caller_sends("X\r");
    ScenarioResult r = run_door(menu_node(), script);
    EXPECT_TRUE(ended_with(r, 0));
    EXPECT_TRUE(caller_saw(r, MENU_PROMPT_END + WHITE + "12\r\n"));
}

TEST(TermKeys, LettersArriveInUpperCase) {
    const std::function<void(Script&)> typists[] = {
        [](Script& s) { s.caller_sends("x\r"); },
        [](Script& s) { s.sysop_types("x\r"); },
    };
    for (const auto& type_x : typists) {
        Script script = to_menu();
        type_x(script);
        ScenarioResult r = run_door(menu_node(), script);
        EXPECT_TRUE(ended_with(r, 0));
        // Echoed to the caller as stored, and taken as the X that leaves.
        EXPECT_TRUE(caller_saw(r, MENU_PROMPT_END + WHITE + "X\r\n\r\n" + CYAN + "That Concludes"));
    }
}

TEST(TermKeys, AnswerFieldTakesTwoCharacters) {
    struct Case {
        const char* name;
        std::string typed;
        std::string echo;
        int screen;  // 0: the answer is no selection
    };
    const Case cases[] = {
        {"two digits", "12\r", "12", 12},
        {"a third is ignored", "123\r", "12", 12},
        {"Backspace at the start does nothing", "\b1\r", "1", 1},
        {"Backspace after one digit leaves nothing", "1\b\r", "1\b \b", 0},
        {"Enter alone", "\r", "", 0},
        {"Backspace past the field", "123\b\b\b4\r", "12\b \b\b \b4", 4},
        {"control characters and a lone Escape ignored",
         "\t1\x01"
         "2\x1b\r",
         "12", 12},
        {"DEL erases as Backspace does",
         "1\x7f"
         "2\r",
         "1\b \b2", 2},
        {"Backspace then a new digit", "1\b2\r", "1\b \b2", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Script script = to_menu();
        script.caller_sends(c.typed);
        if (c.screen) script.expect_caller("To Continue").caller_sends(" ");
        script.expect_caller(MENU_PROMPT_END).caller_sends("X\r");
        ScenarioResult r = run_door(menu_node(), script);
        EXPECT_TRUE(ended_with(r, 0));
        std::string next = c.screen ? "\r\n" + YELLOW + "screen " + std::to_string(c.screen)
                                    : RED + "\r\nInvalid Selection!\r\n";
        EXPECT_TRUE(caller_saw(r, MENU_PROMPT_END + WHITE + c.echo + "\r\n" + next));
    }
}

TEST(TermKeys, WhatEndsTheAnyKeyPrompt) {
    // A key that ends the prompt lets the door close at once; one that is
    // ignored leaves it waiting for the caller's Enter twenty seconds on.
    struct Case {
        const char* name;
        std::function<void(Script&)> press;
        bool ends;
    };
    const Case cases[] = {
        {"blank", [](Script& s) { s.caller_sends(" "); }, true},
        {"tilde", [](Script& s) { s.caller_sends("~"); }, true},
        {"Enter", [](Script& s) { s.caller_sends("\r"); }, true},
        {"Ctrl-K", [](Script& s) { s.caller_sends("\x0b"); }, true},
        {"Ctrl-X", [](Script& s) { s.caller_sends("\x18"); }, true},
        {"sysop's letter", [](Script& s) { s.sysop_types("a"); }, true},
        {"Escape", [](Script& s) { s.caller_sends("\x1b"); }, false},
        {"Backspace", [](Script& s) { s.caller_sends("\b"); }, false},
        {"DEL", [](Script& s) { s.caller_sends("\x7f"); }, false},
        {"NUL", [](Script& s) { s.caller_sends(std::string(1, '\0')); }, false},
        {"high byte", [](Script& s) { s.caller_sends("\xb0"); }, false},
        {"sysop's Escape", [](Script& s) { s.sysop_key(27, 0x01); }, false},
        {"status page keys", [](Script& s) { s.sysop_home().sysop_end().sysop_pgdn(); }, false},
        {"PgUp and Ctrl-F10", [](Script& s) { s.sysop_pgup().sysop_ctrl_f10(); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Script script;
        script.expect_caller("To Continue");
        c.press(script);
        script.wait(20).caller_sends("\r");
        ScenarioResult r = run_door(term_node(), script);
        EXPECT_TRUE(ended_with(r, 0));
        EXPECT_EQ(r.seconds >= 20, !c.ends) << r.transcript();
        // Nothing is echoed; the prompt erases itself once.
        EXPECT_TRUE(caller_saw(r, ANY_KEY_ANSI + any_key_erased(true) + "\r\n" + CYAN));
    }
}
