// Telnet on every telnet line: a descriptor or stdio given --telnet opens
// with the same negotiation as a caller the door accepted itself, and the
// client's own requests get their answers, once each, with no loop.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "e2e/e2e_caller.h"

namespace {

using namespace std::chrono_literals;
using e2e::caller_line;

const std::string OPENING(
    "\xFF\xFB\x01\xFF\xFB\x03\xFF\xFD\x03\xFF\xFB\x00\xFF\xFD\x00\xFF\xFD\x1F", 18);

class TelnetOnEveryLine : public testing::TestWithParam<caller_line> {};

TEST_P(TelnetOnEveryLine, OpensWithTheOptionsAndAnswersTheClient) {
    e2e::Node node;
    auto caller = e2e::call_on(node, GetParam(), {"--telnet"});
    ASSERT_TRUE(caller);
    std::string got;
    ASSERT_TRUE(caller->take_until(e2e::ANY_KEY_PROMPT, got)) << caller->door->stderr_text();
    EXPECT_EQ(got.substr(0, OPENING.size()), OPENING);

    // The client agrees to what the door asked (its window size among
    // them, which wants no answer), then asks for what the door does not
    // use: terminal type (24).
    const std::string agreement(
        "\xFF\xFD\x01\xFF\xFD\x03\xFF\xFB\x03\xFF\xFD\x00\xFF\xFB\x00\xFF\xFB\x1F", 18);
    caller->send(agreement + "\xFF\xFD\x18");
    EXPECT_EQ(e2e::read_for(caller->from_door, 500ms), "\xFF\xFC\x18");
    // Asked again, it is answered again, and nothing follows.
    caller->send("\xFF\xFD\x18");
    EXPECT_EQ(e2e::read_for(caller->from_door, 500ms), "\xFF\xFC\x18");
    caller->send("\xFF\xF6");
    EXPECT_EQ(e2e::read_for(caller->from_door, 500ms), "\r\n[Yes]\r\n");

    caller->send(caller->enter());
    EXPECT_TRUE(caller->take_until(e2e::SCREEN_ONE_START, got));
}

// A client that refuses the door's echo echoes the typing itself: the
// door then sends no echo of its own, so nothing shows twice.
TEST(TelnetEcho, AClientThatRefusesTheEchoIsNotEchoedTwice) {
    for (bool refuses : {false, true}) {
        SCOPED_TRACE(refuses ? "client refuses the echo" : "client takes the echo");
        e2e::Node node;
        node.write("TAVMER.CNF",
                   "drop\r\nLine Test BBS\r\n0\r\n4\r\n3E8\r\n3\r\nLIST\r\n0\r\n0\r\n");
        node.write("LIST", "ONE TWO THREE\r\n");
        node.write("tavlist", "the menu\r\n");
        node.write("TWO", "screen two\r\n");
        auto caller = e2e::call_on(node, caller_line::socketpair, {"--telnet"});
        ASSERT_TRUE(caller);
        std::string got;
        ASSERT_TRUE(caller->take_until(e2e::ANY_KEY_PROMPT, got)) << caller->door->stderr_text();
        caller->send((refuses ? std::string("\xFF\xFE\x01") : "") + caller->enter());
        ASSERT_TRUE(caller->take_until("(1 - 3) ", got)) << got;
        caller->send("2" + caller->enter());
        // What follows the question up to its line end: the echo, if any.
        ASSERT_TRUE(caller->take_until("\r\n", got)) << got;
        std::string answer = got;
        EXPECT_EQ(answer.find('2') != std::string::npos, !refuses) << answer;
        EXPECT_TRUE(caller->take_until("screen two", got)) << got;
    }
}

INSTANTIATE_TEST_SUITE_P(Lines, TelnetOnEveryLine,
                         testing::Values(caller_line::socketpair, caller_line::stdio,
                                         caller_line::telnet),
                         [](const testing::TestParamInfo<caller_line>& info) {
                             return e2e::caller_line_name(info.param);
                         });

}  // namespace
