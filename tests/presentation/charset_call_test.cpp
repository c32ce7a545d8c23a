// A UTF-8 caller's call: the screens' CP437 glyphs arrive as UTF-8 with
// every escape sequence unchanged, and the caller's UTF-8 typing reaches
// the menu and the chat as CP437 keys. The sysop's side does not change.
#include <gtest/gtest.h>

#include <string>

#include "call_bytes.h"
#include "pc/charset_line.h"

namespace {

// The child of a scenario inherits the choice, as the door would get it
// from its command line.
struct Utf8Caller {
    Utf8Caller() { pc::charset_set(pc::charset::utf8); }
    ~Utf8Caller() { pc::charset_set(pc::charset::cp437); }
};

const std::string BOX = "\x1b[36m\xc9\xcd\xbb\r\n\xfe item\r\n";
const std::string BOX_UTF8 =
    "\x1b[36m\xe2\x95\x94\xe2\x95\x90\xe2\x95\x97\r\n\xe2\x96\xa0 item\r\n";

Node box_node() {
    Node node = call::node(true);
    node.file("welcomeG", BOX).file("LIST", "\r\n");
    return node;
}

ScenarioResult run_box_call() {
    Script script;
    call::answer_any_key(script, 1, true);
    return run_door(box_node(), script);
}

}  // namespace

TEST(Utf8Call, WelcomeBoxArrivesAsUtf8AndTheSysopSeesTheSame) {
    ScenarioResult cp437 = run_box_call();
    ScenarioResult utf8;
    {
        Utf8Caller caller;
        utf8 = run_box_call();
    }
    ASSERT_TRUE(ended_with(cp437, 0));
    ASSERT_TRUE(ended_with(utf8, 0));
    EXPECT_NE(cp437.caller.find(BOX), std::string::npos);
    EXPECT_EQ(cp437.caller.find("\xe2\x95\x94"), std::string::npos);
    EXPECT_NE(utf8.caller.find(call::YELLOW + BOX_UTF8), std::string::npos)
        << scenario_escape(utf8.caller);
    // Everything but the glyphs is byte for byte the CP437 call.
    // (and the home the door adds after each clear for a terminal of today)
    std::string back = utf8.caller;
    for (auto [glyph, byte] : {std::pair<std::string, std::string>{"\x1b[2J\x1b[H", "\x1b[2J"},
                               {"\xe2\x95\x94", "\xc9"},
                               {"\xe2\x95\x90", "\xcd"},
                               {"\xe2\x95\x97", "\xbb"},
                               {"\xe2\x96\xa0", "\xfe"}})
        for (size_t at = back.find(glyph); at != std::string::npos; at = back.find(glyph))
            back.replace(at, glyph.size(), byte);
    EXPECT_EQ(scenario_escape(back), scenario_escape(cp437.caller));
    EXPECT_EQ(utf8.console, cp437.console);
}

TEST(Utf8Call, TypingReachesTheMenuAndTheChatAsCp437) {
    Utf8Caller caller;
    ConfigFields config;
    config.menu_count = "2";
    Node node = call::node(false, config);
    node.file("tavlist", "menu\r\n").file("LIST", "ONE TWO\r\n").file("ONE", "one\r\n");
    node.file("TWO", "two\r\n");
    Script script;
    call::answer_any_key(script, 1, false);
    // A lone C3h is dropped and the 1 behind it is the one key: screen one.
    script.expect_caller("(1 - 2) ")
        .caller_sends(
            "\xc3"
            "1\r")
        .expect_caller("one\r\n");
    script.expect_caller(call::ANY_KEY_PLAIN).sysop_f10().expect_caller("Hi, This Is");
    script.caller_sends("caf\xc3\xa9\x18");
    // The chat's end answers the prompt; the menu comes round again.
    script.expect_caller("(1 - 2) ").caller_sends("x\r");
    ScenarioResult r = run_door(node, script);
    ASSERT_TRUE(ended_with(r, 0));
    EXPECT_TRUE(local_saw(r, "1\r\n"));
    EXPECT_EQ(r.console.find("?1"), std::string::npos);
    // The sysop sees CP437 82h; the caller's echo is é again.
    EXPECT_TRUE(local_saw(r, "caf\x82"));
    EXPECT_TRUE(caller_saw(r, "caf\xc3\xa9"));
}

namespace {

// Lines of glyphs; the first the caller gets in UTF-8 as utf8_line says.
std::string glyph_line(int number) {
    return "line " + std::to_string(number) + " \xdb\xb0\xcd\r\n";
}
std::string utf8_line(int number) {
    return "line " + std::to_string(number) + " \xe2\x96\x88\xe2\x96\x91\xe2\x95\x90\r\n";
}

// No UTF-8 character cut short: each first byte has all its continuations.
bool whole_characters(const std::string& bytes) {
    for (size_t i = 0; i < bytes.size();) {
        auto lead = uint8_t(bytes[i]);
        size_t length = lead < 0x80 ? 1 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
        if (length == 0 || i + length > bytes.size()) return false;
        for (size_t k = 1; k < length; ++k)
            if ((uint8_t(bytes[i + k]) & 0xC0) != 0x80) return false;
        i += length;
    }
    return true;
}

}  // namespace

// A UTF-8 caller who hangs up during a screen, inside a glyph's bytes:
// the glyph goes whole and nothing after it, as a CP437 caller's screen
// stops at the next byte.
TEST(Utf8Call, CarrierLostDuringAScreenStopsItAfterThatGlyph) {
    std::string screen = "{";
    for (int i = 1; i <= 40; ++i)
        screen += glyph_line(i);
    Node node = call::node(true);
    node.file("welcomeG", screen).file("LIST", "\r\n");
    Script script;
    call::answer_any_key(script, 1, true);
    Utf8Caller caller;
    ScenarioResult whole = run_door(node, script);
    size_t line_11 = whole.caller.find(utf8_line(11));
    ASSERT_NE(line_11, std::string::npos) << scenario_escape(whole.caller);
    // Its first glyph's three bytes come after "line 11 ".
    size_t glyph = line_11 + std::string("line 11 ").size();
    node.carrier_drops_after = glyph + 1;
    ScenarioResult cut = run_door(node, script);
    EXPECT_EQ(cut.status, 157) << cut.transcript();
    EXPECT_EQ(scenario_escape(cut.caller), scenario_escape(whole.caller.substr(0, glyph + 3)));
    EXPECT_TRUE(whole_characters(cut.caller));
}
