// Screen files shown to the caller: the MORE prompt and its answers, the
// first-byte markers, the ANSI version of a screen, skipped Ctrl-Z bytes,
// and the keys that end a display or are lost while it is written.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/scenario.h"
#include "term/term_node.h"

using namespace term_test;

namespace {

const std::string MORE_REDISPLAY_ANSI =
    "\x1b[1;31;40mMORE - \x1b[33m[\x1b[31mY\x1b[33m]es, [\x1b[31mN\x1b[33m]o, "
    "[\x1b[31mC\x1b[33m]ontinous, [\x1b[31mR\x1b[33m]edisplay\x1b[0m ";
const std::string MORE_REDISPLAY_PLAIN = "MORE - [Y]es, [N]o, [C]ontinous, [R]edisplay ";
const std::string MORE_ANSI =
    "\x1b[1;31;40mMORE - \x1b[33m[\x1b[31mY\x1b[33m]es, [\x1b[31mN\x1b[33m]o, "
    "[\x1b[31mC\x1b[33m]ontinous\x1b[0m ";
const std::string MORE_PLAIN = "MORE - [Y]es, [N]o, [C]ontinous ";

// Seven lines against a page of three: two MORE prompts when read page
// by page.
const std::string SEVEN_LINES = "L1\r\nL2\r\nL3\r\nL4\r\nL5\r\nL6\r\nL7\r\n";

// Lines first to last of that file, as written.
std::string lines(int first, int last) {
    std::string out;
    for (int i = first; i <= last; ++i)
        out += "L" + std::to_string(i) + "\r\n";
    return out;
}

std::string more_redisplay(bool ansi) {
    return ansi ? MORE_REDISPLAY_ANSI : MORE_REDISPLAY_PLAIN;
}

// The prompt, then its erasure and the ordinary colour once answered.
std::string more_redisplay_answered(bool ansi) {
    return more_redisplay(ansi) + (ansi ? "\x1b[45D\x1b[K" + YELLOW : erasures(45));
}

Node welcome_node(const std::string& welcome, const Caller& caller) {
    Node node = term_node(caller);
    node.file("welcome", welcome);
    return node;
}

// The whole run: the welcome display, the any-key prompt answered, the
// door ending with 0.
Script welcome_script(const std::vector<std::string>& answers_at_more) {
    Script script;
    for (const std::string& answer : answers_at_more)
        script.expect_caller("]edisplay").caller_sends(answer);
    script.expect_caller("To Continue").caller_sends(" ");
    return script;
}

}  // namespace

// NUL bytes are no answer, but the key behind them is taken at once, not a
// tick later for each of them.
TEST(TermPaging, NulBytesAtAMorePromptDoNotDelayTheAnswer) {
    Caller caller;
    caller.screen_lines = 3;
    Script script;
    script.expect_caller("]edisplay").caller_sends(std::string(200, '\0') + "N");
    script.expect_caller("To Continue", 0.1).caller_sends(" ");
    ScenarioResult r = run_door(welcome_node(SEVEN_LINES, caller), script);
    EXPECT_TRUE(ended_with(r, 0)) << r.transcript();
    EXPECT_EQ(r.caller.find("L4"), std::string::npos) << r.transcript();
}

TEST(TermPaging, MorePromptAnswers) {
    struct Case {
        const char* name;
        bool ansi;
        std::vector<std::string> answers;
        // After the first page and its prompt, up to the display's last
        // line end.
        std::string after_first_prompt;
    };
    auto answered = more_redisplay_answered;
    auto read_on = [&](bool ansi) { return lines(4, 6) + answered(ansi) + lines(7, 7) + "\r\n"; };
    const Case cases[] = {
        {"Y", true, {"Y", "Y"}, read_on(true)},
        {"blank", true, {" ", " "}, read_on(true)},
        {"Enter", true, {"\r", "\r"}, read_on(true)},
        {"y", true, {"y", "y"}, read_on(true)},
        {"N", true, {"N"}, "\r\n\r\n"},
        {"n", true, {"n"}, "\r\n\r\n"},
        {"C", true, {"C"}, lines(4, 7) + "\r\n"},
        {"c", true, {"c"}, lines(4, 7) + "\r\n"},
        // The same screen again from its first byte, nothing cleared.
        {"R", true, {"R", "Y", "Y"}, lines(1, 3) + answered(true) + read_on(true)},
        {"r", true, {"r", "Y", "Y"}, lines(1, 3) + answered(true) + read_on(true)},
        // Keys that are no answer leave the prompt as it is, unechoed.
        {"no answers first",
         true,
         {"x\x0b\x1b\x7f"
          "5Y",
          "Y"},
         read_on(true)},
        {"Y plain", false, {"Y", "Y"}, read_on(false)},
        {"N plain", false, {"N"}, "\r\n\r\n"},
        {"C plain", false, {"C"}, lines(4, 7) + "\r\n"},
        {"R plain", false, {"R", "Y", "Y"}, lines(1, 3) + answered(false) + read_on(false)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Caller caller;
        caller.ansi = c.ansi;
        caller.screen_lines = 3;
        ScenarioResult r = run_door(welcome_node(SEVEN_LINES, caller), welcome_script(c.answers));
        EXPECT_TRUE(ended_with(r, 0));
        std::string display =
            "\r\n" + yellow(c.ansi) + lines(1, 3) + answered(c.ansi) + c.after_first_prompt;
        EXPECT_TRUE(caller_began_with(r, up_to_first_any_key(c.ansi, display)));
    }
}

TEST(TermPaging, MorePromptWithoutRedisplay) {
    // A file whose very first byte is a line feed meets its first page
    // break before its style is known: that prompt offers no Redisplay and
    // R is no answer to it.
    Caller caller;
    caller.screen_lines = 1;
    Script script;
    script.expect_caller("ontinous\x1b[0m ").caller_sends("R").wait(1).caller_sends("Y");
    script.expect_caller("To Continue").caller_sends(" ");
    ScenarioResult r = run_door(welcome_node("\nA", caller), script);
    EXPECT_TRUE(ended_with(r, 0));
    std::string display = "\r\n" + YELLOW + "\n" + MORE_ANSI + "\x1b[32D\x1b[K" + YELLOW + "A\r\n";
    EXPECT_TRUE(caller_began_with(r, up_to_first_any_key(true, display)));

    caller.ansi = false;
    Script plain;
    plain.expect_caller(MORE_PLAIN)
        .caller_sends("Y")
        .expect_caller("To Continue")
        .caller_sends(" ");
    r = run_door(welcome_node("\nA", caller), plain);
    EXPECT_TRUE(ended_with(r, 0));
    display = "\r\n\n" + MORE_PLAIN + erasures(32) + "A\r\n";
    EXPECT_TRUE(caller_began_with(r, up_to_first_any_key(false, display)));
}

TEST(TermPaging, DisplaysThatAskNothing) {
    struct Case {
        const char* name;
        Caller caller;
        std::map<std::string, std::string> files;
        std::string display;
    };
    Caller ansi;
    Caller plain;
    plain.ansi = false;
    Caller short_page;
    short_page.screen_lines = 2;
    Caller no_paging;
    no_paging.screen_lines = 0;
    const std::string Y = YELLOW;
    const Case cases[] = {
        {"missing file: one line end only", ansi, {}, "\r\n"},
        {"empty file", ansi, {{"welcome", ""}}, "\r\n" + Y + "\r\n"},
        {"empty file plain", plain, {{"welcome", ""}}, "\r\n\r\n"},
        {"Ctrl-Z skipped wherever it stands",
         ansi,
         {{"welcome",
           "\x1a"
           "A\x1a"
           "B\r\nC\x1a\x1a"
           "D"}},
         "\r\n" + Y + "AB\r\nCD\r\n"},
        {"bytes written unchanged",
         ansi,
         {{"welcome", "a\rb\n\x1b[5mc\x01\xfe"}},
         "\r\n" + Y + "a\rb\n\x1b[5mc\x01\xfe\r\n"},
        // Only a line feed is a line end: carriage returns never page.
        {"CR alone does not count",
         short_page,
         {{"welcome", "1\r2\r3\r4\r"}},
         "\r\n" + Y + "1\r2\r3\r4\r\r\n"},
        {"{ file runs without prompts",
         short_page,
         {{"welcome", "{" + SEVEN_LINES}},
         "\r\n" + Y + lines(1, 7) + "\r\n"},
        {"{ shown when not first", short_page, {{"welcome", "{A{"}}, "\r\n" + Y + "A{\r\n"},
        {"@ not shown", ansi, {{"welcome", "@Hi@\r\n"}}, "\r\n" + Y + "Hi@\r\n\r\n"},
        {"no paging with 0 screen lines",
         no_paging,
         {{"welcome", SEVEN_LINES}},
         "\r\n" + Y + lines(1, 7) + "\r\n"},
        {"ANSI caller gets the G version",
         ansi,
         {{"welcome", "plain"}, {"welcomeG", "colour"}},
         "\r\n" + Y + "colour\r\n"},
        {"G version alone", ansi, {{"welcomeG", "colour"}}, "\r\n" + Y + "colour\r\n"},
        {"ANSI caller without a G version", ansi, {{"welcome", "plain"}}, "\r\n" + Y + "plain\r\n"},
        {"plain caller never gets the G version",
         plain,
         {{"welcome", "plain"}, {"welcomeG", "colour"}},
         "\r\nplain\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Node node = term_node(c.caller);
        for (const auto& [name, bytes] : c.files)
            node.file(name, bytes);
        Script script;
        script.expect_caller("To Continue").caller_sends(" ");
        ScenarioResult r = run_door(node, script);
        EXPECT_TRUE(ended_with(r, 0));
        EXPECT_TRUE(caller_began_with(r, up_to_first_any_key(c.caller.ansi, c.display)));
    }
}

TEST(TermPaging, AnyKeyFileCannotBeAborted) {
    // Every page of an "@" file ends with the any-key prompt, and nothing
    // is polled while it is written: a Ctrl-K typed during the first page
    // waits, and then only answers the prompt.
    Caller caller;
    caller.screen_lines = 2;
    Script script;
    script.expect_caller("A").caller_sends("\x0b");
    script.expect_caller("To Continue").expect_caller("To Continue").caller_sends("x");
    script.expect_caller("To Continue").caller_sends(" ");
    ScenarioResult r = run_door(welcome_node("@A\r\nB\r\nC\r\nD\r\n", caller), script);
    EXPECT_TRUE(ended_with(r, 0));
    std::string display = "\r\n" + YELLOW + "A\r\nB\r\n" + ANY_KEY_ANSI + any_key_erased(true) +
                          "C\r\nD\r\n" + ANY_KEY_ANSI + any_key_erased(true) + "\r\n";
    EXPECT_TRUE(caller_began_with(r, up_to_first_any_key(true, display)));
}

TEST(TermPaging, AbortKeyAtPageBreakOfContinuousDisplay) {
    // With no paging every line end is a continuous page break; an abort
    // key seen there (an "@" file has no other poll) ends continuous mode
    // and brings the prompt, after which the display runs on.
    Caller caller;
    caller.screen_lines = 0;
    Script script;
    script.expect_caller("A").caller_sends("\x18");
    script.expect_caller("To Continue").caller_sends("x");
    script.expect_caller("To Continue").caller_sends(" ");
    ScenarioResult r = run_door(welcome_node("@A\r\nB\r\nC\r\n", caller), script);
    EXPECT_TRUE(ended_with(r, 0));
    std::string display =
        "\r\n" + YELLOW + "A\r\n" + ANY_KEY_ANSI + any_key_erased(true) + "B\r\nC\r\n\r\n";
    EXPECT_TRUE(caller_began_with(r, up_to_first_any_key(true, display)));
}

TEST(TermPaging, AbortKeysEndTheDisplay) {
    struct Case {
        const char* name;
        std::string file;
        int screen_lines;
        std::function<void(Script&)> press;  // once "L2" has been shown
        std::string display;
    };
    const std::string Y = YELLOW;
    const std::string aborted = "\r\n" + Y + "L1\r\nL2\r\n\r\n";
    const Case cases[] = {
        {"caller Ctrl-K", SEVEN_LINES, 24, [](Script& s) { s.caller_sends("\x0b"); }, aborted},
        {"caller Ctrl-X", SEVEN_LINES, 24, [](Script& s) { s.caller_sends("\x18"); }, aborted},
        {"sysop Ctrl-K", SEVEN_LINES, 24, [](Script& s) { s.sysop_key(11, 0x25); }, aborted},
        {"sysop Ctrl-X", SEVEN_LINES, 24, [](Script& s) { s.sysop_key(24, 0x2D); }, aborted},
        // One key is taken after each byte written, the others dropped.
        {"after three other keys", SEVEN_LINES, 24, [](Script& s) { s.caller_sends("yn\x1b\x0b"); },
         "\r\n" + Y + "L1\r\nL2\r\nL\r\n\r\n"},
        {"{ file", "{" + SEVEN_LINES, 2, [](Script& s) { s.caller_sends("\x18"); }, aborted},
        {"continuous display", SEVEN_LINES, 0, [](Script& s) { s.caller_sends("\x0b"); }, aborted},
        // A NUL is no key: the abort key behind it is seen by the same poll.
        {"behind a NUL", SEVEN_LINES, 24,
         [](Script& s) { s.caller_sends(std::string("\0\x0b", 2)); }, aborted},
        // A waiting extended key hides the caller's byte from the poll until
        // it is read; it is not read during a display.
        {"behind a waiting Up", SEVEN_LINES, 24,
         [](Script& s) { s.sysop_up().caller_sends("\x0b"); }, "\r\n" + Y + lines(1, 7) + "\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Caller caller;
        caller.screen_lines = c.screen_lines;
        Script script;
        script.expect_caller("L2");
        c.press(script);
        script.expect_caller("To Continue").caller_sends(" ");
        ScenarioResult r = run_door(welcome_node(c.file, caller), script);
        EXPECT_TRUE(ended_with(r, 0));
        EXPECT_TRUE(caller_began_with(r, up_to_first_any_key(true, c.display)));
    }
}

TEST(TermPaging, KeysTypedDuringDisplayAreLost) {
    // A key that outlived the display would answer the any-key prompt at
    // once; a lost one leaves it waiting for the caller's next key.
    struct Case {
        const char* name;
        std::string file;
        int screen_lines;
        std::function<void(Script&)> press;
        bool lost;
    };
    const Case cases[] = {
        {"caller", SEVEN_LINES, 24, [](Script& s) { s.caller_sends("x"); }, true},
        {"sysop", SEVEN_LINES, 24, [](Script& s) { s.sysop_types("x"); }, true},
        {"continuous", SEVEN_LINES, 0, [](Script& s) { s.caller_sends("x"); }, true},
        {"@ file keeps it", "@" + SEVEN_LINES, 24, [](Script& s) { s.caller_sends("x"); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Caller caller;
        caller.screen_lines = c.screen_lines;
        Script script;
        script.expect_caller("L2");
        c.press(script);
        script.expect_caller("To Continue").wait(30).caller_sends(" ");
        ScenarioResult r = run_door(welcome_node(c.file, caller), script);
        EXPECT_TRUE(ended_with(r, 0));
        EXPECT_TRUE(caller_saw(r, lines(1, 7) + "\r\n\r\n\r\n" + ANY_KEY_ANSI));
        EXPECT_EQ(r.seconds >= 30, c.lost) << r.transcript();
    }
}

TEST(TermPaging, ShellFromMorePromptCountsAsEnter) {
    Caller caller;
    caller.screen_lines = 6;
    Node node = welcome_node(lines(1, 6) + "L7", caller);
    node.shell = [] { return 0; };
    Script script;
    script.expect_caller("]edisplay").sysop_f5();
    script.expect_caller("To Continue").caller_sends(" ");
    ScenarioResult r = run_door(node, script);
    EXPECT_TRUE(ended_with(r, 0));
    EXPECT_EQ(r.shell_runs, 1);
    EXPECT_TRUE(caller_saw(r, lines(6, 6) + MORE_REDISPLAY_ANSI));
    EXPECT_TRUE(caller_saw(r, "I'm Back!\r\n\x07" + std::string("\x1b[45D\x1b[K") + YELLOW +
                                  "L7\r\n\r\n\r\n" + ANY_KEY_ANSI));
}

TEST(TermPaging, SysopKeysAtMorePrompt) {
    // A status page drawn at the prompt is for the sysop alone: the prompt
    // stays up for the caller's answer, here N. A chat started there counts
    // as Enter once it ends, so the next page follows unasked.
    struct Case {
        const char* name;
        std::function<void(Script&)> press;
        std::string between;  // what the caller gets between prompt and erase
        std::string after;    // from the erase to the display's end
    };
    const Case cases[] = {
        {"Home, End, PgDn",
         [](Script& s) { s.sysop_home().sysop_end().sysop_pgdn().wait(2).caller_sends("N"); }, "",
         "\r\n\r\n"},
        {"F10", [](Script& s) { s.sysop_f10().expect_caller("Hi, This Is").sysop_key(27, 0x01); },
         GREEN + "\r\n\r\nHi, This Is Sam\r\n\x07\r\n" + GREEN + YELLOW, lines(4, 4) + "\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Caller caller;
        caller.screen_lines = 3;
        Script script;
        script.expect_caller("]edisplay");
        c.press(script);
        script.expect_caller("To Continue").caller_sends(" ");
        ScenarioResult r = run_door(welcome_node(lines(1, 4), caller), script);
        EXPECT_TRUE(ended_with(r, 0));
        std::string display = "\r\n" + YELLOW + lines(1, 3) + MORE_REDISPLAY_ANSI + c.between +
                              "\x1b[45D\x1b[K" + YELLOW + c.after;
        EXPECT_TRUE(caller_began_with(r, up_to_first_any_key(true, display)));
    }
}

TEST(TermPaging, DoorLeavesFromMorePromptOnShortScreens) {
    // The way out from a MORE prompt writes a few line ends of its own; on
    // a short screen they fill a page while the display is still on. They
    // must not stop for a prompt again: the caller would have to answer it
    // to be let go, and a time-out there would come round for ever.
    struct Case {
        const char* name;
        int minutes_left;
        std::function<void(Script&)> press;
        std::string words;
        int32_t seconds;  // at most, to the end
    };
    const Case cases[] = {
        {"no answer", 60, [](Script&) {}, "No Response In 4 Minutes!\r\n\x07" + YELLOW, 241 + 4},
        {"time runs out", 1, [](Script&) {}, "Your Time Has Expired!\r\n" + YELLOW, 60 + 3},
        {"F8", 60, [](Script& s) { s.sysop_f8(); }, "Returning You To The BBS\r\n\x07", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Caller caller;
        caller.screen_lines = 1;
        caller.minutes_left = c.minutes_left;
        Script script;
        script.expect_caller("]edisplay");
        c.press(script);
        ScenarioResult r = run_door(welcome_node(SEVEN_LINES, caller), script);
        EXPECT_TRUE(ended_with(r, 0));
        EXPECT_LE(r.seconds, c.seconds);
        std::string prompted = "L1\r\n" + MORE_REDISPLAY_ANSI;
        EXPECT_TRUE(caller_saw(r, prompted));
        EXPECT_EQ(r.caller.find("MORE", r.caller.find(prompted) + prompted.size()),
                  std::string::npos)
            << r.transcript();
        std::string ending = c.words + YELLOW + "\r\n\r\nReturning to Test BBS.\r\n";
        EXPECT_EQ(r.caller.substr(r.caller.size() - std::min(r.caller.size(), ending.size())),
                  ending)
            << r.transcript();
    }
}

namespace {

// Forty lines, no paging: about 200 bytes.
const std::string FORTY_LINES = "{" + lines(1, 40);

// A line that holds what the door writes until the caller takes it, a
// few bytes a second: the door has written the whole screen long before
// the caller has read it.
Node holding_node(const std::string& welcome, const Caller& caller, size_t holds,
                  unsigned per_second) {
    Node node = welcome_node(welcome, caller);
    node.line_holds = holds;
    node.line_takes_per_second = per_second;
    return node;
}

}  // namespace

// The caller types while the end of the screen is still on its way to
// him: the door has nothing more to write, but the display lasts until he
// has it, so his key is the display's (thrown away, an abort key used up)
// and the any-key prompt waits for the next one.
TEST(TermPaging, KeysTypedWhileTheLineStillHoldsTheScreenStayInTheDisplay) {
    struct Case {
        const char* name;
        std::function<void(Script&)> press;
    };
    const Case cases[] = {
        {"caller's key", [](Script& s) { s.caller_sends("x"); }},
        {"caller's keys", [](Script& s) { s.caller_sends("xyz \r"); }},
        {"caller's Ctrl-K", [](Script& s) { s.caller_sends("\x0b"); }},
        {"caller's Ctrl-X", [](Script& s) { s.caller_sends("\x18"); }},
        {"a NUL and Ctrl-K", [](Script& s) { s.caller_sends(std::string("\0\x0b", 2)); }},
        {"sysop's key", [](Script& s) { s.sysop_types("x"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Caller caller;
        Script script;
        // 100 bytes held, 20 a second: the last 20 lines come in 5 s.
        script.expect_caller("L25\r\n");
        c.press(script);
        script.expect_caller(lines(40, 40) + "\r\n\r\n\r\n" + ANY_KEY_ANSI)
            .wait(30)
            .caller_sends(" ");
        ScenarioResult r = run_door(holding_node(FORTY_LINES, caller, 100, 20), script);
        EXPECT_TRUE(ended_with(r, 0));
        // Nothing the line held could be taken back: he has the whole screen.
        EXPECT_TRUE(caller_began_with(
            r, up_to_first_any_key(true, "\r\n" + YELLOW + lines(1, 40) + "\r\n")));
        EXPECT_GE(r.seconds, 30) << r.transcript();
    }
}

// A key typed once the prompt after the screen has arrived answers it.
TEST(TermPaging, AKeyTypedOnceThePromptHasArrivedAnswersIt) {
    Caller caller;
    Script script;
    script.expect_caller(ANY_KEY_ANSI).caller_sends(" ");
    script.expect_caller("That Concludes", 5);
    ScenarioResult r = run_door(holding_node(FORTY_LINES, caller, 100, 20), script);
    EXPECT_TRUE(ended_with(r, 0)) << r.transcript();
}

// The MORE prompt is answered by a key typed once the caller has the page:
// one typed while the page is still arriving is the display's.
TEST(TermPaging, KeysTypedWhileAPageArrivesDoNotAnswerItsPrompt) {
    Caller caller;
    caller.screen_lines = 3;
    Script script;
    script.expect_caller("L1\r\n").caller_sends("Y");
    script.expect_caller(MORE_REDISPLAY_ANSI).wait(30).caller_sends("N");
    script.expect_caller("To Continue").caller_sends(" ");
    ScenarioResult r = run_door(holding_node(SEVEN_LINES, caller, 20, 4), script);
    EXPECT_TRUE(ended_with(r, 0));
    EXPECT_GE(r.seconds, 30) << r.transcript();
    EXPECT_EQ(r.caller.find("L4"), std::string::npos) << r.transcript();
}

// An abort key while the page is still arriving ends the display there,
// with no prompt for the page.
TEST(TermPaging, AnAbortKeyWhileAPageArrivesEndsTheDisplay) {
    Caller caller;
    caller.screen_lines = 3;
    Script script;
    script.expect_caller("L1\r\n").caller_sends("\x0b");
    script.expect_caller("To Continue").wait(30).caller_sends(" ");
    ScenarioResult r = run_door(holding_node(SEVEN_LINES, caller, 20, 4), script);
    EXPECT_TRUE(ended_with(r, 0));
    EXPECT_TRUE(caller_began_with(
        r, up_to_first_any_key(true, "\r\n" + YELLOW + lines(1, 3) + "\r\n\r\n")));
    EXPECT_EQ(r.caller.find("MORE"), std::string::npos) << r.transcript();
    EXPECT_GE(r.seconds, 30) << r.transcript();
}

// A caller who takes nothing of what the line holds at a display's end is
// gone after the minute, as one whose line takes nothing more.
TEST(TermPaging, ACallerWhoTakesNothingAtTheDisplaysEndIsLost) {
    Caller caller;
    Script script;
    script.expect_timeout(300);
    ScenarioResult r = run_door(holding_node(FORTY_LINES, caller, 1000, 0), script);
    EXPECT_TRUE(ended_with(r, -99)) << r.transcript();
    EXPECT_EQ(r.status, 157);
    EXPECT_GE(r.seconds, 60);
    EXPECT_LT(r.seconds, 62);
}
