// Endings that meet: once the door has begun to end, a second ending that
// comes along (a hotkey, the time, the carrier, the host hanging up) never
// starts the farewell again; only a lost carrier overtakes it, as it
// overtakes any output.
#include <gtest/gtest.h>

#include <string>

#include "support/node_files.h"
#include "support/scenario.h"

namespace {

constexpr char ANY_KEY[] = "To Continue";
constexpr char EXPIRED[] = "Your Time Has Expired!";
constexpr char SIGN_OFF_END[] = "Written by the Tavmer developers.\r\n";

Node one_minute_node() {
    Node node = node_with({}, DoorSys().set(19, "1"));
    node.file("welcome", "Welcome\r\n").file("LIST", "9\r\n");
    return node;
}

int count_of(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

}  // namespace

TEST(OneEnding, ASecondEndingNeverStartsAnother) {
    struct Case {
        const char* name;
        Script script;
        int code;
        int farewells;  // "Returning to" as the caller received it
    };
    Case cases[] = {
        {"F8 as the time runs out", Script().expect_caller(ANY_KEY).at(60).sysop_f8(), 0, 1},
        {"F8 during the farewell's pause",
         Script().expect_caller(ANY_KEY).at(60).expect_caller("Returning to").sysop_f8(), 0, 1},
        {"carrier lost under the expiry's farewell", Script().expect_caller(EXPIRED).drop_carrier(),
         -99, 0},
        {"host hangs up during the farewell's pause",
         Script().expect_caller(EXPIRED).expect_caller("Returning to").host_hangs_up(), -99, 1},
        {"F8 during the sign-off",
         Script().expect_caller(ANY_KEY).caller_sends("x").expect_caller(SIGN_OFF_END).sysop_f8(),
         0, 1},
        {"caller's keys all through the farewell",
         Script().expect_caller(EXPIRED).caller_sends("xxxxxxxxxxxxxxxxxxxx"), 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScenarioResult r = run_door(one_minute_node(), c.script);
        EXPECT_TRUE(ended_with(r, c.code)) << r.transcript();
        EXPECT_EQ(count_of(r.caller, "Returning to"), c.farewells) << r.transcript();
        EXPECT_LE(count_of(r.caller, EXPIRED), 1);
        EXPECT_TRUE(r.line_closed);
    }
}
