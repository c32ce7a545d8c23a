// A caller who goes away while the door waits for them: at the any-key
// pause, a MORE prompt or the menu prompt, on every kind of line. The door
// must end as for a lost carrier at once, without a word more to the line
// and without spending CPU on the watch.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "e2e/e2e_caller.h"

namespace {

using namespace std::chrono_literals;
using e2e::caller_line;
using clock_type = std::chrono::steady_clock;

constexpr int LOST_CARRIER_STATUS = 157;
constexpr auto NOTICE_LIMIT = 1s;
constexpr const char* MORE_PROMPT = "MORE - [Y]es, [N]o, [C]ontinous, [R]edisplay ";
constexpr const char* MENU_PROMPT = "Which File Would You Like To See ? (1 - 1) ";

enum class place { any_key, more, menu };

const char* place_name(place where) {
    switch (where) {
        case place::any_key:
            return "any_key";
        case place::more:
            return "more";
        case place::menu:
            return "menu";
    }
    return "?";
}

// A welcome screen that pages (no marker byte) and runs past one page.
std::string long_welcome() {
    std::string text;
    for (int i = 0; i < 40; ++i)
        text += "welcome line " + std::to_string(i) + "\r\n";
    return text;
}

void set_up_menu(const e2e::Node& node) {
    node.write("TAVMER.CNF", "drop\r\nLine Test BBS\r\n0\r\n4\r\n3E8\r\n1\r\nLIST\r\n0\r\n0\r\n");
    node.write("tavlist", "{1. Screen one\r\n");
}

// Takes the caller to the place and leaves them waiting there.
bool reach(e2e::Caller& caller, place where) {
    std::string got;
    switch (where) {
        case place::any_key:
            return caller.take_until(e2e::ANY_KEY_PROMPT, got);
        case place::more:
            return caller.take_until(MORE_PROMPT, got);
        case place::menu:
            if (!caller.take_until(e2e::ANY_KEY_PROMPT, got)) return false;
            caller.send(" ");
            return caller.take_until(MENU_PROMPT, got);
    }
    return false;
}

using HangupCase = std::tuple<caller_line, place>;

class HangupWhileWaiting : public testing::TestWithParam<HangupCase> {};

TEST_P(HangupWhileWaiting, EndsAsALostCarrierAtOnceAndSaysNothingMore) {
    auto [kind, where] = GetParam();
    e2e::Node node;
    if (where == place::more) node.write("welcome", long_welcome());
    if (where == place::menu) set_up_menu(node);
    auto caller = e2e::call_on(node, kind);
    ASSERT_TRUE(caller);
    ASSERT_TRUE(reach(*caller, where)) << caller->door->stderr_text();

    auto gone = clock_type::now();
    caller->stop_sending();
    int status = caller->door->wait_exit(10s);
    auto noticed = clock_type::now() - gone;
    EXPECT_EQ(status, LOST_CARRIER_STATUS) << caller->door->stderr_text();
    EXPECT_LT(noticed, NOTICE_LIMIT);
    if (caller->from_door >= 0) {
        EXPECT_EQ(e2e::read_for(caller->from_door, 200ms), "");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, HangupWhileWaiting,
    testing::Combine(testing::Values(caller_line::socketpair, caller_line::pty, caller_line::stdio,
                                     caller_line::telnet, caller_line::serial_device),
                     testing::Values(place::any_key, place::more, place::menu)),
    [](const testing::TestParamInfo<HangupCase>& info) {
        return std::string(e2e::caller_line_name(std::get<0>(info.param))) + "_" +
               place_name(std::get<1>(info.param));
    });

// A caller who goes while the door waits for him to take a screen (he
// stopped reading, then hung up): the end of his input is noticed in the
// wait for room, not only at a prompt.
class HangupDuringScreen : public testing::TestWithParam<caller_line> {};

TEST_P(HangupDuringScreen, EndsAsALostCarrierAtOnce) {
    e2e::Node node;  // screen one is more than any line holds
    auto caller = e2e::call_on(node, GetParam());
    ASSERT_TRUE(caller);
    std::string got;
    ASSERT_TRUE(caller->take_until(e2e::ANY_KEY_PROMPT, got));
    caller->send(caller->enter());
    ASSERT_TRUE(caller->take_until(e2e::SCREEN_ONE_START, got));
    std::this_thread::sleep_for(300ms);  // the line fills; the door waits for room
    auto gone = clock_type::now();
    caller->stop_sending();
    EXPECT_EQ(caller->door->wait_exit(10s), LOST_CARRIER_STATUS) << caller->door->stderr_text();
    EXPECT_LT(clock_type::now() - gone, NOTICE_LIMIT);
}

INSTANTIATE_TEST_SUITE_P(Lines, HangupDuringScreen,
                         testing::Values(caller_line::socketpair, caller_line::pty,
                                         caller_line::stdio, caller_line::telnet),
                         [](const testing::TestParamInfo<caller_line>& info) {
                             return e2e::caller_line_name(info.param);
                         });

// On stdio the caller may go on the output side alone: the reader of the
// door's standard output closes while the door waits for a key.
TEST(HangupWatch, StdioOutputReaderGoingAwayIsAHangUp) {
    e2e::Node node;
    auto caller = e2e::call_on(node, caller_line::stdio);
    ASSERT_TRUE(caller);
    std::string got;
    ASSERT_TRUE(caller->take_until(e2e::ANY_KEY_PROMPT, got));
    auto gone = clock_type::now();
    close(caller->from_door);
    caller->from_door = -1;
    EXPECT_EQ(caller->door->wait_exit(10s), LOST_CARRIER_STATUS);
    EXPECT_LT(clock_type::now() - gone, NOTICE_LIMIT);
}

// The watch for the caller costs nothing while they are there.
TEST(HangupWatch, WaitingWithTheCallerThereCostsNoCpu) {
    for (caller_line kind : {caller_line::stdio, caller_line::serial_device}) {
        SCOPED_TRACE(e2e::caller_line_name(kind));
        e2e::Node node;
        auto caller = e2e::call_on(node, kind);
        ASSERT_TRUE(caller);
        std::string got;
        ASSERT_TRUE(caller->take_until(e2e::ANY_KEY_PROMPT, got));
        double before = caller->door->cpu_seconds();
        std::this_thread::sleep_for(3s);
        double used = caller->door->cpu_seconds() - before;
        EXPECT_LT(used, 0.05);
        caller->send(" ");
        EXPECT_TRUE(caller->take_until(e2e::SCREEN_ONE_START, got));
    }
}

// A caller's NUL bytes are taken as nothing, but must not hold up the key
// behind them.
TEST(CallerInput, NulBytesDoNotDelayTheKeyBehindThem) {
    e2e::Node node;
    node.write("welcome", long_welcome());
    auto caller = e2e::call_on(node, caller_line::socketpair);
    ASSERT_TRUE(caller);
    std::string got;
    ASSERT_TRUE(caller->take_until(MORE_PROMPT, got));
    auto sent = clock_type::now();
    caller->send(std::string(200, '\0') + "n");
    // N ends the screen: the prompt is erased and the any-key prompt follows.
    ASSERT_TRUE(caller->take_until(e2e::ANY_KEY_PROMPT, got)) << got;
    EXPECT_LT(clock_type::now() - sent, 100ms);
    EXPECT_EQ(got.find("welcome line 39"), std::string::npos) << got;
}

}  // namespace
