// Whole calls through the real binary, with the caller on a socketpair:
// what the caller receives from the first byte to the farewell.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "e2e/e2e_support.h"
#include "e2e/fast_clock.h"

namespace {

using e2e::milliseconds;

// Granted afresh to each expect, so a stalled call fails at the text it stopped before.
constexpr milliseconds STEP_LIMIT{5000};
constexpr milliseconds CALL_LIMIT{20000};

std::string door_sys(const std::string& graphics) {
    // The long form: line 42 carries no credit, line 40 keeps the node.
    const char* lines[] = {
        "COM1:",    "38400",    "8",        "3",       "N",
        "Y",        "Y",        "Y",        "Y",       "Pat Caller",
        "Lakeside", "555-0101", "555-0102", "pw",      "50",
        "12",       "12/22/26", "0",        "60",      graphics.c_str(),
        "24",       "Y",        "1",        "1",       "12/31/27",
        "0",        "Y",        "0",        "0",       "0",
        "0",        "9999",     "bbs",      "bbs/gen", "Sam Sysop",
        "x",        "x",        "x",        "x",       "Y",
        "0",        "0",        "x",        "x",       "x",
        "0",        "0",        "0",        "0",       "x",
        "0",        "0",
    };
    std::string text;
    for (const char* line : lines)
        text += std::string(line) + "\r\n";
    return text;
}

// The caller's end closes with the struct, but door_end is left to the test, which closes it once
// the door has started with its own copy as descriptor 3.
struct Call {
    e2e::Node node;
    int caller = -1;
    int door_end = -1;
    size_t seen = 0;  // the end of the last match: each expectation looks past it

    Call() {
        int pair[2];
        EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
        caller = pair[0];
        door_end = pair[1];
    }
    ~Call() { close(caller); }

    // Bytes received past the last match are searched before new ones count, so text that came
    // early is not lost. With seen at 10, a 4-byte text found at offset 3 of fresh moves seen to
    // 17. A timeout leaves got and seen as they were and returns from this method only; the test
    // itself runs on.
    void expect(std::string& got, const std::string& text) {
        std::string fresh = got.substr(seen);
        ASSERT_TRUE(e2e::read_until(caller, fresh, text, STEP_LIMIT))
            << "waiting for \"" << text << "\", got: " << got.substr(0, seen) << fresh;
        got.resize(seen);
        got += fresh;
        seen += fresh.find(text) + text.size();
    }
};

// Backspace, space, backspace for each character: erase(28) is 84 bytes and wipes the 28
// characters of the any-key prompt, its trailing space included.
std::string erase(int n) {
    std::string text;
    for (int i = 0; i < n; ++i)
        text += "\b \b";
    return text;
}

TEST(CallEndToEnd, ListModeFromWelcomeToFarewell) {
    // Declared first and so destroyed last, after the door and the call.
    e2e::FastClock fast_clock;  // the farewell's pauses pass ten times as fast
    Call call;
    call.node.write("TAVMER.CNF",
                    "drop\r\nLoopback BBS\r\n0\r\n4\r\n3E8\r\n0\r\nLIST\r\n0\r\n0\r\n");
    call.node.write("drop/DOOR.SYS", door_sys("NG"));
    call.node.write("welcome", "Hello caller\r\n");
    call.node.write("one", "Screen one\r\n");
    call.node.write("two", "Screen two\r\n");
    call.node.write("LIST", "one two\r\n9\r\n");

    e2e::Door door(call.node, {"--line=fd:3"}, {{3, call.door_end}});
    close(call.door_end);
    std::string got;
    const std::string any_key = "Press [Any Key] To Continue ";
    // Three prompts: one after the welcome, then one after each of the two screens.
    for (int prompt = 0; prompt < 3; ++prompt) {
        call.expect(got, any_key);
        e2e::write_all(call.caller, " ");
        // Each answer is taken before the next prompt comes.
        got += e2e::read_for(call.caller, milliseconds(100));
    }
    call.expect(got, "Returning to Loopback BBS.\r\n");
    EXPECT_EQ(door.wait_exit(CALL_LIMIT), 0);
    // Picks up whatever follows the farewell, so stray bytes at the end would fail the exact
    // comparison below.
    got += e2e::read_for(call.caller, milliseconds(200));

    std::string screen_end = "\r\n";  // the line end after every screen file
    std::string expected = "\x0c";
    // The welcome is followed by one more blank line than the screens from the list.
    expected += "\r\nHello caller\r\n" + screen_end + "\r\n\r\n" + any_key + erase(28);
    expected += "\r\nScreen one\r\n" + screen_end + "\r\n" + any_key + erase(28);
    expected += "\r\nScreen two\r\n" + screen_end + "\r\n" + any_key + erase(28);
    expected += "\r\nThat Concludes This Tavmer Presentation.  Thank YOU!\r\n\r\n";
    expected += "\x0c\r\nTavmer v2.0  \r\nCompile Date - 08/26/90\r\n";
    expected += "Written by the Tavmer developers.\r\n\r\n";
    expected += "\r\n\r\nReturning to Loopback BBS.\r\n";
    EXPECT_EQ(got, expected);
}

TEST(CallEndToEnd, MenuModeChoosesAScreenThenLeaves) {
    e2e::FastClock fast_clock;  // the farewell's pauses pass ten times as fast
    Call call;
    // Only the sixth line differs from the list test's configuration: 2 here, 0 there.
    call.node.write("TAVMER.CNF",
                    "drop\r\nLoopback BBS\r\n0\r\n4\r\n3E8\r\n2\r\nLIST\r\n0\r\n0\r\n");
    call.node.write("drop/DOOR.SYS", door_sys("GR"));
    call.node.write("welcome", "Hello caller\r\n");
    call.node.write("tavlist", "plain menu\r\n");
    call.node.write("tavlistG", "colour menu\r\n");
    call.node.write("one", "Screen one\r\n");
    // Both forms of the second screen exist with different text, so sending the plain one to this
    // caller would leave the expectation below unmet.
    call.node.write("twoG", "Screen two in colour\r\n");
    call.node.write("two", "Screen two plain\r\n");
    call.node.write("LIST", "one two 9\r\n");

    e2e::Door door(call.node, {"--line=fd:3"}, {{3, call.door_end}});
    close(call.door_end);
    std::string got;
    // From here the test checks landmarks in order and lets the bytes between them pass, unlike
    // the whole transcript compared in the list test.
    call.expect(got, "\x1b[2J");  // an ANSI caller's screen is cleared first
    call.expect(got, "To Continue\x1b[0m ");
    e2e::write_all(call.caller, "\r");
    call.expect(got, "colour menu\r\n");
    // The range comes from the two screen names in LIST; the 9 after them is not counted.
    const std::string prompt =
        "\x1b[0;1;32mWhich File Would You Like To See ?\x1b[0;1;37m (1 - 2) \x1b[0;1;37m";
    call.expect(got, prompt);
    e2e::write_all(call.caller, "2\r");
    call.expect(got, "2\r\n");  // the echo, then the line end
    call.expect(got, "Screen two in colour\r\n");
    call.expect(got, "To Continue\x1b[0m ");
    e2e::write_all(call.caller, "x");
    call.expect(got, "colour menu\r\n");
    call.expect(got, prompt);
    // Typing c turns colour off: the same menu comes back from tavlist instead of tavlistG, and
    // the prompt loses its escape sequences.
    e2e::write_all(call.caller, "c\r");
    call.expect(got, "plain menu\r\n");
    call.expect(got, "Which File Would You Like To See ? (1 - 2) ");
    e2e::write_all(call.caller, "x\r");
    call.expect(got, "That Concludes This Tavmer Presentation.  Thank YOU!\r\n");
    call.expect(got, "Returning to Loopback BBS.\r\n");
    EXPECT_EQ(door.wait_exit(CALL_LIMIT), 0);
}

}  // namespace
