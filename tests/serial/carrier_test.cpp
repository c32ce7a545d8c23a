// A caller who hangs up, and a line that stops taking bytes: the door
// notices at its next send or taking of a byte, or at once while it waits
// for the caller, ends with -99, and the farewell is not sent.
#include <gtest/gtest.h>

#include <string>

#include "support/node_files.h"
#include "support/scenario.h"

namespace {

constexpr char LOST_CARRIER_LOCAL[] = "\x1b[0;1;33m\r\n\r\nLost Carrier!\r\n\x1b[0;37m";
constexpr char ANY_KEY_PROMPT[] =
    "\x1b[1;33;40mPress [\x1b[31mAny Key\x1b[33m] To Continue\x1b[0m ";

Node call_node() {
    Node node = node_with();
    node.file("LIST", "9\r\n");
    return node;
}

// A welcome screen long enough to be cut off, unpaged ('{').
std::string long_screen() {
    std::string text = "{";
    for (int i = 1; i <= 40; ++i)
        text += "line " + std::to_string(i) + "\r\n";
    return text;
}

void expect_lost_carrier(const ScenarioResult& r) {
    EXPECT_TRUE(ended_with(r, -99));
    EXPECT_EQ(r.status, 157);
    EXPECT_TRUE(r.console.ends_with(LOST_CARRIER_LOCAL)) << r.transcript();
    EXPECT_EQ(r.caller.find("Lost Carrier"), std::string::npos);
    EXPECT_EQ(r.caller.find("Returning to"), std::string::npos) << r.transcript();
    // The port is still given back, and the break keys.
    EXPECT_TRUE(r.line_closed);
    EXPECT_EQ(r.break_ignored, (std::vector<bool>{true, false}));
}

TEST(Carrier, LostWhileAScreenIsSent) {
    Node node = call_node();
    node.file("welcome", long_screen());
    Script script;
    script.expect_caller("line 10\r\n").drop_carrier();
    ScenarioResult r = run_door(node, script);
    expect_lost_carrier(r);
    // Cut off at the next byte: the rest of the screen never went out.
    EXPECT_EQ(r.caller.find("line 12"), std::string::npos) << r.transcript();
    EXPECT_TRUE(local_saw(r, "line 10\r\n"));
}

constexpr char GREETING[] = "Hi, This Is Sam";

// A page of welcome lines and more, so that a MORE prompt comes.
std::string paged_screen() {
    std::string text;
    for (int i = 1; i <= 30; ++i)
        text += "line " + std::to_string(i) + "\r\n";
    return text;
}

TEST(Carrier, LostWhileWaitingForTheCallerEndsTheCallAtOnce) {
    struct Case {
        const char* name;
        bool paged;
        Script to_the_wait;
        const char* last_sent;
    };
    const Case cases[] = {
        {"the any-key prompt", false, Script().expect_caller(ANY_KEY_PROMPT), ANY_KEY_PROMPT},
        {"a MORE prompt", true, Script().expect_caller("]edisplay\x1b[0m "), "]edisplay\x1b[0m "},
        {"chat", false, Script().expect_caller(ANY_KEY_PROMPT).sysop_f10().expect_caller(GREETING),
         "\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Node node = call_node();
        if (c.paged) node.file("welcome", paged_screen());
        Script script = c.to_the_wait;
        script.at(10).drop_carrier();
        ScenarioResult r = run_door(node, script);
        expect_lost_carrier(r);
        // Within the tick it was waiting in, and no inactivity watch.
        EXPECT_EQ(r.seconds, 10);
        EXPECT_LT(r.virtual_ms, 10000 + 100);
        EXPECT_TRUE(r.caller.ends_with(c.last_sent)) << r.transcript();
    }
}

// A goodbye already under way runs its course: the hang-up in its pause is
// not turned into a lost carrier.
TEST(Carrier, LostInTheFarewellPauseLeavesTheEndingAsItWas) {
    Script script;
    script.expect_caller(ANY_KEY_PROMPT).sysop_f8().expect_caller("Returning to");
    script.at(1).drop_carrier();  // a second into its two
    ScenarioResult r = run_door(call_node(), script);
    EXPECT_TRUE(ended_with(r, 0)) << r.transcript();
}

TEST(Carrier, ClearToSendHeldLow) {
    // The first byte the door sends is the clear screen at start-up.
    struct Case {
        const char* name;
        double released_at;  // < 0: never
        int exit_code;
    };
    const Case cases[] = {
        {"released within the minute", 59, 0},
        {"held for a minute", -1, -99},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Node node = call_node();
        node.clear_to_send = false;
        Script script;
        if (c.released_at >= 0)
            script.at(c.released_at)
                .hold_cts(false)
                .expect_caller(ANY_KEY_PROMPT)
                .caller_sends("x");
        ScenarioResult r = run_door(node, script);
        if (c.exit_code == -99) {
            expect_lost_carrier(r);
            EXPECT_EQ(r.caller, "");
            EXPECT_EQ(r.seconds, 60);
        } else {
            EXPECT_TRUE(ended_with(r, 0));
            // Nothing was lost while the line was held.
            EXPECT_TRUE(r.caller.starts_with("\x1b[2J\r\n")) << r.transcript();
            EXPECT_TRUE(caller_saw(r, "Returning to Test BBS.\r\n"));
        }
    }
}

TEST(Carrier, ClearToSendDropsMidScreen) {
    Node node = call_node();
    node.file("welcome", long_screen());
    Script script;
    script.expect_caller("line 5\r\n").hold_cts(true).wait(30).hold_cts(false);
    script.expect_caller(ANY_KEY_PROMPT).caller_sends("x");
    ScenarioResult r = run_door(node, script);
    EXPECT_TRUE(ended_with(r, 0));
    // Every line in order, each once, across the hold.
    std::string lines;
    for (int i = 1; i <= 40; ++i)
        lines += "line " + std::to_string(i) + "\r\n";
    EXPECT_TRUE(caller_saw(r, lines));
}

}  // namespace
