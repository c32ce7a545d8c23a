// The door's start-up and its one way out: the caller's screen cleared,
// the break keys taken and given back, and the farewell with its pause.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/machine.h"
#include "support/node_files.h"
#include "support/scenario.h"

namespace {

constexpr char FAREWELL_ANSI[] = "\x1b[0;1;33m\r\n\r\nReturning to Test BBS.\r\n";
constexpr char FAREWELL_PLAIN[] = "\r\n\r\nReturning to Test BBS.\r\n";
constexpr char LOCAL_COLOUR_RESET[] = "\x1b[0;37m";
constexpr int64_t SYSOP_ENDS_AT_MS = 10000;

// The farewell's pause of 36 ticks, give or take the tick it starts in.
constexpr int64_t tick_ms(double ticks) {
    return int64_t(ticks * 1000 / pc::TICKS_PER_SECOND);
}

Node call_node(const DoorSys& door_sys = {}) {
    Node node = node_with({}, door_sys);
    node.file("LIST", "9\r\n");
    return node;
}

DoorSys plain_caller() {
    return DoorSys().set(20, "NG");
}
DoorSys local_caller() {
    return DoorSys().set(1, "COM0:");
}

TEST(Lifecycle, CallersScreenClearedAtStart) {
    struct Case {
        const char* name;
        DoorSys door_sys;
        const char* first_bytes;
    };
    const Case cases[] = {
        {"ANSI caller", DoorSys{}, "\x1b[2J\r\n"},
        {"plain caller", plain_caller(), "\x0c\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Script script;
        script.expect_caller("To Continue").caller_sends("x");
        ScenarioResult r = run_door(call_node(c.door_sys), script);
        EXPECT_TRUE(ended_with(r, 0));
        EXPECT_TRUE(r.caller.starts_with(c.first_bytes)) << r.transcript();
        // The clear is for the caller: the local screen is cleared by video.
        EXPECT_EQ(r.console.find("\x1b[2J"), std::string::npos);
        EXPECT_EQ(r.console.find('\x0c'), std::string::npos);
        // Nor does a plain caller get any escape sequence on the way out.
        if (!c.door_sys.get(20).starts_with("GR")) {
            EXPECT_EQ(r.caller.find('\x1b'), std::string::npos) << r.transcript();
        }
    }
}

TEST(Lifecycle, FarewellAndItsPause) {
    // The sysop sends the caller back at a known moment, so the time the
    // farewell takes is what remains.
    struct Case {
        const char* name;
        DoorSys door_sys;
        const char* caller_ends;  // null: the caller gets nothing
        int64_t min_ms;
        int64_t max_ms;
        int port_opened;
    };
    const Case cases[] = {
        {"ANSI caller", DoorSys{}, FAREWELL_ANSI, tick_ms(35), tick_ms(37), 0},
        {"plain caller", plain_caller(), FAREWELL_PLAIN, tick_ms(35), tick_ms(37), 0},
        {"local caller", local_caller(), nullptr, 0, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Script script;
        script.at(SYSOP_ENDS_AT_MS / 1000.0).sysop_f8();
        ScenarioResult r = run_door(call_node(c.door_sys), script);
        EXPECT_TRUE(ended_with(r, 0));
        EXPECT_EQ(r.status, 0);
        if (c.caller_ends) {
            EXPECT_TRUE(r.caller.ends_with(c.caller_ends)) << r.transcript();
        } else {
            EXPECT_EQ(r.caller, "");
        }
        // The sysop sees the farewell too, then the colours are put back.
        EXPECT_TRUE(
            r.console.ends_with(std::string("Returning to Test BBS.\r\n") + LOCAL_COLOUR_RESET))
            << r.transcript();
        int64_t farewell_ms = r.virtual_ms - SYSOP_ENDS_AT_MS;
        EXPECT_GE(farewell_ms, c.min_ms);
        EXPECT_LE(farewell_ms, c.max_ms);
        EXPECT_EQ(r.port_opened, c.port_opened);
        EXPECT_EQ(r.line_closed, c.port_opened >= 0);
        // Taken at start-up, given back at the end.
        EXPECT_EQ(r.break_ignored, (std::vector<bool>{true, false}));
    }
}

TEST(Lifecycle, LocalCallerNeverTouchesTheLine) {
    Script script;
    script.expect_local("To Continue").sysop_key('x');
    ScenarioResult r = run_door(call_node(local_caller()), script);
    EXPECT_TRUE(ended_with(r, 0));
    EXPECT_EQ(r.caller, "");
    EXPECT_EQ(r.port_opened, -1);
    EXPECT_FALSE(r.line_started);
    EXPECT_TRUE(r.speeds.empty());
    EXPECT_TRUE(local_saw(r, "Returning to Test BBS.\r\n"));
}

TEST(Lifecycle, FarewellOvertakenByLostCarrier) {
    // The caller hangs up during the sign-off's pause: the farewell's first
    // byte finds the carrier gone, and the door ends as for a lost carrier.
    Script script;
    script.expect_caller("To Continue").caller_sends("x");
    script.expect_caller("Written by the Tavmer developers.\r\n\r\n").drop_carrier();
    ScenarioResult r = run_door(call_node(), script);
    EXPECT_TRUE(ended_with(r, -99));
    EXPECT_TRUE(r.caller.ends_with("Written by the Tavmer developers.\r\n\r\n")) << r.transcript();
    EXPECT_TRUE(r.console.ends_with("\x1b[0;1;33m\r\n\r\nLost Carrier!\r\n\x1b[0;37m"))
        << r.transcript();
    EXPECT_EQ(r.break_ignored, (std::vector<bool>{true, false}));
}

TEST(Lifecycle, ExitCodeOfAFailingListSurvivesTheFarewell) {
    Node node = call_node();
    node.files.erase("LIST");
    Script script;
    script.expect_caller("To Continue").caller_sends("x");
    ScenarioResult r = run_door(node, script);
    EXPECT_TRUE(ended_with(r, -1));
    EXPECT_EQ(r.status, 255);
    EXPECT_TRUE(caller_saw(r, "Unable to Locate Data File!"));
    EXPECT_TRUE(r.caller.ends_with(FAREWELL_ANSI)) << r.transcript();
}

}  // namespace
