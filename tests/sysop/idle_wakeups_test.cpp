// A door waiting at a prompt sleeps until the next thing it keeps falls
// due (a minute at most) instead of waking at every tick, and every timed
// behaviour still comes on time: the status clock, the silence watch, the
// time limit and the pauses counted in ticks.
#include <gtest/gtest.h>

#include <string>

#include "pc/idle_deadline.h"
#include "support/node_files.h"
#include "support/scenario.h"
#include "sysop_scenario.h"

namespace {

// Ticks a second, as the idle() of old woke.
constexpr int TICKS_A_SECOND = 18;

TEST(IdleWakeups, APromptSleepsUntilItsDeadlinesAndTheSilenceStillEndsItOnTime) {
    ScenarioResult r = run_door(sysop_node(), Script().expect_caller(ANY_KEY_PROMPT));
    EXPECT_TRUE(ended_with(r, 0));
    EXPECT_NE(r.caller.find("No Response In 4 Minutes!"), std::string::npos) << r.transcript();
    EXPECT_GE(r.virtual_ms, 241000);
    // The four minutes are slept in long sleeps, never more than one a
    // second and none longer than the longest; the farewell's pauses (a
    // few seconds of ticks) still wake at every tick.
    EXPECT_LE(r.idle_sleeps, 241 + 6 * TICKS_A_SECOND) << r.idle_sleeps;
    EXPECT_GE(r.idle_sleeps, int(240000 / pc::IDLE_LONGEST_MS));
}

TEST(IdleWakeups, TheClockAndTheTimeLimitFallDueWhileThePromptSleeps) {
    // Two minutes allowed: the clock turns at 60 s, the time runs out at
    // the second full minute, both with the prompt asleep in between.
    Node node = sysop_node(DoorSys().set(19, "2"));
    ScenarioResult r = run_door(node, Script().expect_caller(ANY_KEY_PROMPT));
    EXPECT_TRUE(ended_with(r, 0));
    EXPECT_NE(r.caller.find("Your Time Has Expired!"), std::string::npos) << r.transcript();
    // The bar's clock turned a minute after its first showing (the call
    // starts at 10:00), with the prompt asleep.
    EXPECT_NE(r.screen.rows[23].find("10:00  10:01"), std::string::npos) << r.transcript();
    EXPECT_GE(r.virtual_ms, 120000);
    EXPECT_LT(r.virtual_ms, 121000 + 6000);
    EXPECT_LE(r.idle_sleeps, 121 + 6 * TICKS_A_SECOND) << r.idle_sleeps;
}

// A chat where neither side types: the wait sleeps until the bar's clock
// turns (or a minute at most) instead of waking at every tick, and the
// clock keeps time meanwhile; a key from either side is still taken at once.
TEST(IdleWakeups, AQuietChatSleepsUntilItsClockAndKeepsIt) {
    Script s;
    s.expect_caller(ANY_KEY_PROMPT).sysop_f10().expect_caller("Hi, This Is Sam");
    s.wait(125).caller_sends("x").expect_caller("x", 1).sysop_key(27);
    ScenarioResult r = run_door(sysop_node(DoorSys().set(19, "30")), s);
    EXPECT_TRUE(ended_with(r, 0));
    EXPECT_NE(r.screen.rows[23].find("10:00  10:02"), std::string::npos) << r.transcript();
    // 125 quiet seconds: at most one sleep a second (the greeting's pauses
    // and the farewell's still count ticks), where they were 18 a second.
    EXPECT_LE(r.idle_sleeps, 130 + 10 * TICKS_A_SECOND) << r.idle_sleeps;
}

}  // namespace
