// The sysop's chat with the caller through whole runs of the door: F10 at
// the first prompt, then what each side types, as the caller receives it.
#include <gtest/gtest.h>

#include <string>

#include "support/node_files.h"
#include "support/scenario.h"
#include "sysop_scenario.h"

namespace {

constexpr char GREETING[] = "\x1b[0;1;32m\r\n\r\nHi, This Is Sam\r\n\x07\r\n";
constexpr char GREEN[] = "\x1b[0;1;32m";
constexpr char WHITE[] = "\x1b[0;1;37m";
constexpr char ESCAPE_KEY = '\x1b';
// After the chat: bright yellow, then the prompt the chat ended erases
// itself.
constexpr char AFTER_CHAT[] = "\x1b[0;1;33m\x1b[28D\x1b[K";

// Each unit steps back, blanks the column and steps back again, so n columns are rubbed out and
// the cursor ends n columns to the left.
std::string erase(int n) {
    std::string out;
    for (int i = 0; i < n; ++i)
        out += "\b \b";
    return out;
}

// What the caller received between the greeting and the chat's end.
std::string chat_part(const ScenarioResult& r) {
    size_t start = r.caller.find(GREETING);
    size_t end = r.caller.find(AFTER_CHAT);
    // A missing or misplaced marker gives a text that no case expects, so the comparison fails
    // with a readable value instead of cutting at a bad offset.
    if (start == std::string::npos || end == std::string::npos || end < start) return "<no chat>";
    start += std::string(GREETING).size();
    return r.caller.substr(start, end - start);
}

// Waiting for the greeting matters: whatever a test adds to the returned script is then typed into
// the open chat and not at the prompt.
Script chat_script() {
    Script s;
    s.expect_caller(ANY_KEY_PROMPT).sysop_f10().expect_caller(GREETING);
    return s;
}

// The changing letters show one that is lost, doubled or out of order at a wrap, which a row of
// equal letters would hide.
std::string letters(int n) {
    std::string out;
    for (int i = 0; i < n; ++i)
        out += char('a' + i % 26);
    return out;
}

}  // namespace

TEST(SysopChat, GreetingThenBackToThePrompt) {
    Script s = chat_script();
    s.sysop_key(ESCAPE_KEY);
    ScenarioResult r = run_door(sysop_node(), s);
    EXPECT_TRUE(ended_with(r, 0));
    // The sysop's Escape is not sent itself, but his colour still goes out ahead of the chat's
    // end.
    EXPECT_EQ(chat_part(r), GREEN) << r.transcript();
    // get_key gave the prompt an Enter: the door went on to the list.
    EXPECT_NE(r.caller.find(std::string(AFTER_CHAT) + "\x1b[0;1;33m"), std::string::npos);
    EXPECT_NE(r.caller.find("That Concludes"), std::string::npos);
}

TEST(SysopChat, SysopTypingWrapsByWordsAt76Columns) {
    // received leaves out the leading green, which the comparison in the loop adds.
    struct Case {
        const char* name;
        std::string typed;
        std::string received;
    };
    // With 70 x's and a blank, "wrapp" fills columns 72 to 76. The next letter does not fit, so
    // those five are erased and the whole word starts the new line.
    const std::string x70(70, 'x');
    // In the case of the forgotten word, 74 x's and a blank make 75 columns and Backspace leaves
    // 74, so "ab" fills the line. Since the word's start is forgotten, "ab" stays and only "c"
    // moves down. Ctrl-K sends no byte of its own, yet the colour is sent again after it.
    Case cases[] = {
        {"word moved to the next line", x70 + " wrapped",
         x70 + " wrapp" + erase(5) + "\r\nwrapped"},
        {"80 letters without a blank", letters(80), letters(76) + "\r\n" + letters(80).substr(76)},
        {"blank on a full line ends it", std::string(76, 'x') + " y",
         std::string(76, 'x') + "\r\ny"},
        {"Backspace at the start of a line", "\bab\b", "ab" + erase(1)},
        {"Backspace over a blank forgets the word", std::string(74, 'x') + " \babc",
         std::string(74, 'x') + " " + erase(1) + "ab\r\nc"},
        {"Ctrl-K is not written",
         "a\x0b"
         "b",
         "a" + std::string(GREEN) + "b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Script s = chat_script();
        s.sysop_types(c.typed).sysop_key(ESCAPE_KEY);
        ScenarioResult r = run_door(sysop_node(), s);
        EXPECT_TRUE(ended_with(r, 0));
        EXPECT_EQ(chat_part(r), GREEN + c.received) << r.transcript();
    }
}

TEST(SysopChat, CallerTypingIsEchoedInWhite) {
    // The sysop types nothing here, so each sent string has to end the chat itself, with Ctrl-X or
    // Escape.
    struct Case {
        const char* name;
        std::string sent;
        std::string received;
    };
    // The NUL case gives its length, 4, because a plain literal would stop at the NUL and lose the
    // Ctrl-X that ends the chat.
    Case cases[] = {
        {"Ctrl-X ends the chat unwritten", "hi\x18", "hi"},
        {"Escape alone ends it, written", "hi\x1b", "hi\x1b"},
        {"NUL is ignored", std::string("h\0i\x18", 4), "hi"},
        {"Delete erases", "ab\x7f\x18", "ab" + erase(1)},
        {"the caller's lines end too", "ok\r\x18", "ok\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Script s = chat_script();
        s.caller_sends(c.sent);
        ScenarioResult r = run_door(sysop_node(), s);
        EXPECT_TRUE(ended_with(r, 0));
        EXPECT_EQ(chat_part(r), WHITE + c.received) << r.transcript();
    }
}

TEST(SysopChat, OtherHotkeysWriteNothingIntoTheChat) {
    struct Case {
        const char* name;
        pc::Key key;
    };
    Case cases[] = {
        {"Home", {0, pc::SCAN_HOME}},         {"End", {0, pc::SCAN_END}},
        {"PgDn", {0, pc::SCAN_PGDN}},         {"F10 again", {0, pc::SCAN_F10}},
        {"Ctrl-F10", {0, pc::SCAN_CTRL_F10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Script s = chat_script();
        // The hotkey falls between two letters, so anything it sent, even a repeated colour, would
        // split the expected "ab".
        s.sysop_types("a").sysop_key(c.key.ascii, c.key.scan).sysop_types("b");
        s.sysop_key(ESCAPE_KEY);
        ScenarioResult r = run_door(sysop_node(), s);
        EXPECT_TRUE(ended_with(r, 0));
        EXPECT_EQ(chat_part(r), std::string(GREEN) + "ab") << r.transcript();
    }

    // Home puts page 0 back while chatting.
    Script s = chat_script();
    // End first turns the bar to another page, so page 0 at the end of the run shows that Home
    // worked.
    s.sysop_end().sysop_home().sysop_key(ESCAPE_KEY);
    ScenarioResult r = run_door(sysop_node(), s);
    EXPECT_TRUE(ended_with(r, 0));
    EXPECT_EQ(r.screen.rows[23].substr(0, 22), " 1 ( 2400) John Caller") << r.transcript();
}

TEST(SysopChat, ChatMinutesAreGivenBackAndTheLimitWaits) {
    // F10 at once, Escape some time later: the chat's whole minutes become
    // credit. Then the caller waits silently at the next prompt until the
    // time runs out, and when it does shows what the chat gave.
    struct Case {
        // The end is the minutes allowed plus the chat's whole minutes: 150 s gives 2, so 3 + 2 =
        // 5 minutes, or 300000 ms; 59 s gives none. With 1 minute allowed, a chat of 150 or 299 s
        // outlasts the limit, which must not end the call until the chat is over.
        int chat_seconds;
        const char* minutes;
        int64_t ends_ms;
    };
    // The silence after the chat is 150 s at most, short of the four minutes without a response
    // that would end the call for another reason.
    for (Case c : {Case{150, "3", 300000}, Case{150, "1", 180000}, Case{59, "1", 60000},
                   Case{299, "1", 300000}}) {
        SCOPED_TRACE(std::to_string(c.chat_seconds) + " s of chat, " + c.minutes + " minutes");
        Node node = sysop_node(DoorSys().set(19, c.minutes));
        node.file("LIST", "story 9\r\n").file("story", "Story one\r\n");
        Script s = chat_script();
        // Seeing the story shows that the door left the first prompt, so the time runs out at the
        // next one.
        s.at(c.chat_seconds).sysop_key(ESCAPE_KEY).expect_caller("Story one");
        ScenarioResult r = run_door(node, s);
        EXPECT_TRUE(ended_with(r, 0));
        EXPECT_NE(r.caller.find("Your Time Has Expired!"), std::string::npos) << r.transcript();
        EXPECT_GE(r.virtual_ms, c.ends_ms);
        // The 3 s leave room for the farewell but are far less than a minute, so one credited
        // minute too many fails here and one too few fails the check above.
        EXPECT_LT(r.virtual_ms, c.ends_ms + 3000);
    }
}
