// The normal end of a call: the closing line, the sign-off banner on a
// cleared screen, the pauses between, and the same end for a caller at the
// local console.
#include <gtest/gtest.h>

#include <string>

#include "call_bytes.h"

namespace {

// An empty list: the welcome screen, then the end at once.
Node short_call(const DoorSys& sys) {
    Node node = node_with({}, sys);
    node.file("welcome", "Hello\r\n").file("LIST", "");
    return node;
}

constexpr uint8_t ATTR_BRIGHT_CYAN = 0x0B;
constexpr uint8_t ATTR_BRIGHT_YELLOW = 0x0E;

}  // namespace

TEST(Closing, BannerStandsAloneOnTheClearedScreen) {
    Script script;
    call::answer_any_key(script, 1, true);
    ScenarioResult r = run_door(short_call(call::door_sys(true)), script);
    ASSERT_TRUE(ended_with(r, 0));
    EXPECT_TRUE(caller_saw(r, call::closing(true) + call::sign_off(true)));

    const char* rows[] = {
        "",
        "Tavmer v2.0",
        "Compile Date - 08/26/90",
        "Written by the Tavmer developers.",
        "",
        "",
        "",
        "Returning to Test BBS.",
        "",
    };
    for (int row = 0; row < 9; ++row) {
        std::string text = r.screen.rows[size_t(row)];
        text.erase(text.find_last_not_of(' ') + 1);
        EXPECT_EQ(text, rows[row]) << "row " << row << "\n" << r.transcript();
    }
    EXPECT_EQ(uint8_t(r.screen.attrs[1][0]), ATTR_BRIGHT_CYAN);
    EXPECT_EQ(uint8_t(r.screen.attrs[2][0]), ATTR_BRIGHT_CYAN);
    EXPECT_EQ(uint8_t(r.screen.attrs[7][0]), ATTR_BRIGHT_YELLOW);
}

TEST(Closing, LocalCallerGetsTheSameEndOnTheConsoleOnly) {
    DoorSys local = call::door_sys(false);
    local.set(1, "COM0:");
    Script at_console;
    at_console.expect_local(call::ANY_KEY_PLAIN).sysop_key(' ');
    ScenarioResult r = run_door(short_call(local), at_console);
    ASSERT_TRUE(ended_with(r, 0));
    EXPECT_EQ(r.caller, "");
    EXPECT_TRUE(local_saw(r, call::closing(false)));
    EXPECT_TRUE(local_saw(r, "\r\nTavmer v2.0  \r\nCompile Date - 08/26/90\r\n"));
    EXPECT_TRUE(local_saw(r, "Returning to Test BBS.\r\n"));

    Script remote_script;
    call::answer_any_key(remote_script, 1, false);
    ScenarioResult remote = run_door(short_call(call::door_sys(false)), remote_script);
    ASSERT_TRUE(ended_with(remote, 0));
    // The closing's 36 ticks and the banner's 54 stay; only the farewell's
    // pause, which is for a caller on the line, goes.
    int64_t shorter_ms = remote.virtual_ms - r.virtual_ms;
    EXPECT_GE(shorter_ms, 1900);
    EXPECT_LE(shorter_ms, 2100);
    // The 90 ticks are about 4.9 seconds, all the local call waits.
    EXPECT_NEAR(double(r.virtual_ms), 4944, 100);
}
