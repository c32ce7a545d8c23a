// The time limit and the inactivity watch through whole runs of the door:
// the caller waits at the prompts while virtual time passes.
#include <gtest/gtest.h>

#include <string>

#include "support/node_files.h"
#include "support/scenario.h"
#include "sysop_scenario.h"

namespace {

constexpr char WARNING[] = "\r\nYou Have Less Than 5 Minutes Left!\r\n\r\n";
constexpr char EXPIRED[] = "\x1b[0;1;31m\r\n\r\nYour Time Has Expired!\r\n\x1b[0;1;33m";
constexpr char NO_RESPONSE[] = "\x1b[0;1;31m\r\n\r\nNo Response In 4 Minutes!\r\n\x07\x1b[0;1;33m";
// The farewell's pause: about two seconds of ticks after the last text.
constexpr int64_t FAREWELL_MS = 3000;

DoorSys with_minutes(const std::string& minutes, DoorSys door_sys = {}) {
    return door_sys.set(19, minutes);
}

size_t count_of(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

bool ends_with(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// A node with one screen between two prompts.
Node story_node(const DoorSys& door_sys) {
    Node node = sysop_node(door_sys);
    node.file("LIST", "story 9\r\n").file("story", "Story one\r\n");
    return node;
}

}  // namespace

TEST(TimeWatch, SilenceEndsTheWaitAfterMoreThan240Seconds) {
    Script answered;
    answered.expect_caller(ANY_KEY_PROMPT).at(240).caller_sends("x");
    ScenarioResult r = run_door(sysop_node(), answered);
    EXPECT_TRUE(ended_with(r, 0));
    EXPECT_EQ(r.caller.find("No Response"), std::string::npos) << r.transcript();
    EXPECT_NE(r.caller.find("That Concludes"), std::string::npos);

    r = run_door(sysop_node(), Script().expect_caller(ANY_KEY_PROMPT));
    EXPECT_TRUE(ended_with(r, 0));
    EXPECT_TRUE(ends_with(r.caller, std::string(NO_RESPONSE) + FAREWELL)) << r.transcript();
    EXPECT_GE(r.virtual_ms, 241000);
    EXPECT_LT(r.virtual_ms, 241000 + FAREWELL_MS + 1000);
}

// The inactivity watch does not hold a line whose caller has gone: the
// hang-up ends the call at once, long before four minutes.
TEST(TimeWatch, ACallerWhoHungUpIsNotWaitedForFourMinutes) {
    Script s;
    s.expect_caller(ANY_KEY_PROMPT).at(10).drop_carrier();
    ScenarioResult r = run_door(sysop_node(), s);
    EXPECT_TRUE(ended_with(r, -99));
    EXPECT_EQ(r.status, 157);
    EXPECT_LT(r.virtual_ms, 11000) << r.transcript();
    // Nothing more reached the line once the carrier had gone.
    EXPECT_TRUE(ends_with(r.caller, ANY_KEY_PROMPT));
    EXPECT_EQ(r.caller.find("No Response"), std::string::npos);
    EXPECT_NE(r.console.find("Lost Carrier!"), std::string::npos);
}

TEST(TimeWatch, WarningAtFiveWholeMinutesOnceAndOnlyForARemoteCaller) {
    // Six minutes: five whole minutes are left from 60 s on. The first
    // prompt is answered at 59 s, so a warning due at 60 s comes after the
    // story, one given a second early before it.
    Script remote;
    remote.expect_caller(ANY_KEY_PROMPT).at(59).caller_sends("x").expect_caller("Story one");
    remote.at(200).caller_sends("x");
    ScenarioResult r = run_door(story_node(with_minutes("6")), remote);
    EXPECT_TRUE(ended_with(r, 0));
    EXPECT_EQ(count_of(r.caller, WARNING), 1u) << r.transcript();
    EXPECT_LT(r.caller.find("Story one"), r.caller.find(WARNING));
    EXPECT_LT(r.caller.find(WARNING), r.caller.find("That Concludes"));

    Script local;
    local.expect_local(ANY_KEY_PROMPT).at(59).sysop_types("x").expect_local("Story one");
    local.at(200).sysop_types("x");
    r = run_door(story_node(with_minutes("6", local_caller())), local);
    EXPECT_TRUE(ended_with(r, 0));
    EXPECT_EQ(r.console.find("Less Than 5"), std::string::npos) << r.transcript();
}

TEST(TimeWatch, TimeRunsOutWhileTheCallerWaits) {
    ScenarioResult r = run_door(sysop_node(with_minutes("2")), Script());
    EXPECT_TRUE(ended_with(r, 0));
    // Two minutes are less than five: warned at the first poll, once.
    EXPECT_EQ(count_of(r.caller, WARNING), 1u) << r.transcript();
    EXPECT_LT(r.caller.find(ANY_KEY_PROMPT), r.caller.find(WARNING));
    EXPECT_TRUE(ends_with(r.caller, std::string(EXPIRED) + FAREWELL));
    EXPECT_GE(r.virtual_ms, 120000);
    EXPECT_LT(r.virtual_ms, 120000 + FAREWELL_MS);

    r = run_door(sysop_node(with_minutes("2", local_caller())), Script());
    EXPECT_TRUE(ended_with(r, 0));
    EXPECT_EQ(r.console.find("Less Than 5"), std::string::npos) << r.transcript();
    EXPECT_NE(r.console.find("Your Time Has Expired!"), std::string::npos);
    EXPECT_GE(r.virtual_ms, 120000);
    EXPECT_LT(r.virtual_ms, 121000);
}

TEST(TimeWatch, NoMinutesLeftPutsTheCallerOutAtTheFirstPoll) {
    struct Case {
        const char* name;
        DoorSys door_sys;
        Script script;
    };
    Case cases[] = {
        {"no minutes", with_minutes("0"), Script()},
        {"negative credit", with_minutes("10").set(42, "-10"), Script()},
        {"Down from five minutes", with_minutes("5"), Script().expect_caller(WARNING).sysop_down()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScenarioResult r = run_door(sysop_node(c.door_sys), c.script);
        EXPECT_TRUE(ended_with(r, 0));
        EXPECT_TRUE(ends_with(r.caller, std::string(ANY_KEY_PROMPT) +
                                            (c.door_sys.get(19) == "5" ? WARNING : "") + EXPIRED +
                                            FAREWELL))
            << r.transcript();
        EXPECT_LT(r.virtual_ms, FAREWELL_MS);
    }
}

// The sums are held at the 16-bit limits: a large allowance plus credit
// (the sysop's Up, chat minutes) is never turned into an expired time.
TEST(TimeWatch, LargeAllowancesDoNotWrapIntoExpiry) {
    struct Case {
        const char* name;
        DoorSys door_sys;
        Script script;
    };
    Case cases[] = {
        {"32767 minutes and a minute of credit", with_minutes("32767").set(42, "1"), Script()},
        {"32767 of credit and Up", with_minutes("60").set(42, "32767"),
         Script().sysop_up().wait(2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Script script = c.script;
        script.expect_caller(ANY_KEY_PROMPT).wait(90).caller_sends(" ");
        ScenarioResult r = run_door(story_node(c.door_sys), script);
        EXPECT_EQ(r.caller.find("Expired"), std::string::npos) << r.transcript();
        EXPECT_TRUE(caller_saw(r, "Story one"));
    }
}

TEST(TimeWatch, EndingAtAMorePromptIsNotPagedAgain) {
    // A two-line screen length: the farewell's own line ends fill a page
    // while the screen that was interrupted still has paging on.
    struct Case {
        const char* name;
        DoorSys door_sys;
        const char* message;
    };
    Case cases[] = {
        {"silent caller", DoorSys().set(21, "2"), "No Response In 4 Minutes!"},
        {"time runs out", DoorSys().set(21, "2").set(19, "2"), "Your Time Has Expired!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Node node = sysop_node(c.door_sys);
        node.file("welcome", "one\r\ntwo\r\nthree\r\nfour\r\n");
        ScenarioResult r = run_door(node, Script());
        EXPECT_TRUE(ended_with(r, 0));
        EXPECT_EQ(count_of(r.caller, c.message), 1u) << r.transcript();
        EXPECT_TRUE(ends_with(r.caller, FAREWELL));
    }
}

TEST(TimeWatch, KeyWaitingAsTheTimeRunsOutEndsTheCallOnce) {
    // The farewell's line ends poll for keys; a key waiting there must not
    // run the time check again and begin the same ending inside itself.
    struct Case {
        const char* name;
        DoorSys door_sys;
        Script script;
    };
    auto at_expiry = [] { return Script().expect_caller(ANY_KEY_PROMPT).at(60); };
    Case cases[] = {
        {"caller types, no paging", with_minutes("1", DoorSys().set(21, "0")),
         at_expiry().caller_sends("x")},
        {"F1", with_minutes("1"), at_expiry().sysop_fkey(1)},
        {"F8", with_minutes("1"), at_expiry().sysop_f8()},
        {"F10", with_minutes("1"), at_expiry().sysop_f10()},
        {"Home", with_minutes("1"), at_expiry().sysop_home()},
        {"End", with_minutes("1"), at_expiry().sysop_end()},
        {"PgUp", with_minutes("1"), at_expiry().sysop_pgup()},
        {"PgDn", with_minutes("1"), at_expiry().sysop_pgdn()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScenarioResult r = run_door(sysop_node(c.door_sys), c.script);
        EXPECT_TRUE(ended_with(r, 0)) << r.transcript();
        EXPECT_EQ(count_of(r.caller, "Your Time Has Expired!"), 1u);
        EXPECT_TRUE(ends_with(r.caller, std::string(EXPIRED) + FAREWELL)) << r.transcript();
    }
}
