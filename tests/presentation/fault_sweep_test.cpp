// Faults swept over a whole call: the carrier dropped after every so many
// bytes, clear-to-send held low from some byte on, the time limit running
// out at every kind of wait, and storms of keys from both sides. Whatever
// happens, the door ends with one of its documented codes: never a crash,
// a sanitizer report, or a hang in virtual time.
#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <random>
#include <string>

#include "support/node_files.h"
#include "support/scenario.h"
#include "term/hotkey_table.h"

namespace {

constexpr int SWEEP_POINTS = 48;
// More than any one text the door sends with a single carrier test.
constexpr size_t LONGEST_TEXT = 160;

// A call that meets every kind of wait: a MORE prompt, the any-key pause,
// chat, the shell, the closing and the farewell's pauses.
Node call_node(const DoorSys& door_sys = {}) {
    Node node = node_with({}, door_sys);
    node.file("welcome", numbered_lines("Welcome", 30));
    node.file("story", numbered_lines("Story", 10));
    node.file("LIST", "story 9\r\n");
    node.shell = quiet_shell;
    return node;
}

Script whole_call() {
    Script s;
    s.expect_caller("MORE").caller_sends("Y");
    s.expect_caller("To Continue").sysop_f10().sysop_types("hello there").sysop_key(27);
    s.expect_caller("Story line 10").expect_caller("To Continue").sysop_f5();
    s.expect_caller("I'm Back!").caller_sends("x");
    return s;
}

void expect_documented_ending(const ScenarioResult& r, std::initializer_list<int> codes) {
    EXPECT_TRUE(r.ended) << r.transcript();
    EXPECT_EQ(r.signal, 0);
    bool known = false;
    for (int code : codes)
        known = known || r.exit_code == code;
    EXPECT_TRUE(known) << "exit " << r.exit_code << "\n" << r.transcript();
}

}  // namespace

TEST(FaultSweep, TheWholeCallRunsToItsEnd) {
    ScenarioResult r = run_door(call_node(), whole_call());
    EXPECT_TRUE(ended_with(r, 0));
    EXPECT_TRUE(r.caller.ends_with("Returning to Test BBS.\r\n")) << r.transcript();
}

TEST(FaultSweep, CarrierDroppedAtEveryPointEndsAsALostCarrier) {
    size_t total = run_door(call_node(), whole_call()).caller.size();
    ASSERT_GT(total, 1000u);
    for (int point = 1; point <= SWEEP_POINTS; ++point) {
        size_t after = total * size_t(point) / (SWEEP_POINTS + 1);
        SCOPED_TRACE("carrier drops after byte " + std::to_string(after));
        Node node = call_node();
        node.carrier_drops_after = after;
        Script script = whole_call();
        script.expect_timeout(300);
        ScenarioResult r = run_door(node, script);
        expect_documented_ending(r, {-99});
        EXPECT_EQ(r.status, 157);
        // Nothing is sent once the carrier is gone but the rest of the one
        // text in flight, as the carrier is tested once for a whole text.
        EXPECT_GE(r.caller.size(), after);
        EXPECT_LT(r.caller.size(), after + LONGEST_TEXT);
        EXPECT_TRUE(r.line_closed);
    }
}

TEST(FaultSweep, ClearToSendHeldLowEndsWithinTheMinute) {
    size_t total = run_door(call_node(), whole_call()).caller.size();
    for (int point = 1; point <= SWEEP_POINTS; point += 6) {
        size_t after = total * size_t(point) / (SWEEP_POINTS + 1);
        SCOPED_TRACE("CTS low after byte " + std::to_string(after));
        Node node = call_node();
        node.cts_held_after = after;
        ScenarioResult r = run_door(node, whole_call());
        expect_documented_ending(r, {-99});
        EXPECT_LE(r.caller.size(), after);
    }
}

TEST(FaultSweep, TheTimeRunningOutAtEveryWaitEndsOnce) {
    // One minute to spend, and a caller who takes longer at each step in
    // turn: the limit falls due at a MORE prompt, in chat, in a pause...
    for (int slow_step = 0; slow_step < 6; ++slow_step) {
        SCOPED_TRACE("slow at step " + std::to_string(slow_step));
        Script script;
        const char* waits[] = {"MORE",          "To Continue", "Hi, This Is",
                               "Story line 10", "To Continue", "I'm Back!"};
        for (int step = 0; step < 6; ++step) {
            script.expect_caller(waits[step]);
            if (step == slow_step) script.wait(70);
            if (step == 0) script.caller_sends("Y");
            if (step == 1) script.sysop_f10();
            if (step == 2) script.sysop_types("hi").sysop_key(27);
            if (step == 4) script.sysop_f5();
            if (step == 5) script.caller_sends("x");
        }
        script.expect_timeout(200);
        ScenarioResult r = run_door(call_node(DoorSys().set(19, "1")), script);
        expect_documented_ending(r, {0});
        size_t expired = r.caller.find("Your Time Has Expired!");
        if (expired != std::string::npos) {
            EXPECT_EQ(r.caller.find("Your Time Has Expired!", expired + 1), std::string::npos);
        }
    }
}

TEST(FaultSweep, KeyStormsFromBothSides) {
    std::mt19937 random(20261224);
    for (int run = 0; run < 12; ++run) {
        SCOPED_TRACE("storm " + std::to_string(run));
        Script script;
        for (int burst = 0; burst < 20; ++burst) {
            std::string bytes;
            for (int i = 0; i < 40; ++i)
                bytes += char(random() % 256);
            script.caller_sends(bytes);
            uint8_t scan = HOTKEY_TABLE[random() % std::size(HOTKEY_TABLE)].scan;
            script.sysop_key(random() % 2 ? 0 : uint8_t(random() % 128), scan);
            script.wait(double(random() % 2000) / 100);
        }
        Node node = call_node();
        ScenarioResult r = run_door(node, script);
        EXPECT_TRUE(r.ended) << r.transcript();
        EXPECT_EQ(r.signal, 0) << r.transcript();
        if (r.ended) {
            bool known = r.exit_code == 0 || r.exit_code == -1 || r.exit_code == -99;
            EXPECT_TRUE(known) << r.exit_code;
        }
    }
}
