// The caller's cursor keys on real lines: a sequence the line delivers in
// pieces, each in a read of its own (a socket's segments, a telnet
// client's writes), is still one key; a lone Escape is a key of its own
// after the short wait; DEL erases as Backspace does.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <chrono>
#include <string>
#include <thread>

#include "e2e/e2e_caller.h"

namespace {

using namespace std::chrono_literals;
using e2e::caller_line;

const char* const MENU_END = "(1 - 3) ";

// A menu of three entries; screen two exists.
void menu_node(e2e::Node& node) {
    node.write("TAVMER.CNF", "drop\r\nLine Test BBS\r\n0\r\n4\r\n3E8\r\n3\r\nLIST\r\n0\r\n0\r\n");
    node.write("LIST", "ONE TWO THREE\r\n");
    node.write("tavlist", "the menu\r\n");
    node.write("TWO", "screen two\r\n");
}

// Each piece in a write (and so a segment, a read) of its own, apart.
void send_apart(e2e::Caller& caller, const std::string& bytes, std::chrono::milliseconds gap) {
    if (caller.kind == caller_line::telnet) {
        int on = 1;
        setsockopt(caller.to_door, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    }
    for (char c : bytes) {
        caller.send(std::string(1, c));
        std::this_thread::sleep_for(gap);
    }
}

class SplitKeys : public testing::TestWithParam<caller_line> {};

TEST_P(SplitKeys, ASequenceInPiecesIsOneKeyAndALoneEscapeIsOne) {
    struct Case {
        const char* name;
        std::string pieces;
        std::chrono::milliseconds gap;
        std::string then;
        std::string echo;  // what the menu's answer field shows, colours aside
    };
    const Case cases[] = {
        {"Up, a byte every 20 ms", "\x1b[A", 20ms, "2", "2"},
        {"F5 of xterm, a byte every 20 ms", "\x1b[15~", 20ms, "2", "2"},
        {"F1 of the Linux console, a byte every 20 ms", "\x1b[[A", 20ms, "2", "2"},
        {"Up of application mode, a byte every 20 ms", "\x1bOA", 20ms, "2", "2"},
        // The Escape is Escape once 150 ms pass: the [ after it is typed
        // (and erased again by DEL).
        {"Escape, then [ 150 ms later", "\x1b[", 150ms,
         "\x7f"
         "2",
         "[\b \b2"},
        {"4, DEL, 2", "4\x7f", 0ms, "2", "4\b \b2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        e2e::Node node;
        menu_node(node);
        auto caller = e2e::call_on(node, GetParam(), {"--telnet"});
        ASSERT_TRUE(caller);
        std::string got;
        ASSERT_TRUE(caller->take_until(e2e::ANY_KEY_PROMPT, got)) << caller->door->stderr_text();
        caller->send(caller->enter());
        ASSERT_TRUE(caller->take_until(MENU_END, got)) << got;
        send_apart(*caller, c.pieces, c.gap);
        std::this_thread::sleep_for(100ms);
        caller->send(c.then + caller->enter());
        ASSERT_TRUE(caller->take_until("\r\n", got)) << got;
        std::string echo;
        for (size_t i = 0; i < got.size(); ++i) {
            if (got[i] == '\x1b') {  // a colour of the door's: not typed
                while (i < got.size() && got[i] != 'm')
                    ++i;
                continue;
            }
            echo += got[i];
        }
        EXPECT_EQ(echo, c.echo + "\r\n") << got;
        EXPECT_TRUE(caller->take_until("screen two", got)) << got;
    }
}

INSTANTIATE_TEST_SUITE_P(Lines, SplitKeys,
                         testing::Values(caller_line::socketpair, caller_line::telnet),
                         [](const testing::TestParamInfo<caller_line>& info) {
                             return e2e::caller_line_name(info.param);
                         });

}  // namespace
