// A page that fits the caller's screen on real lines: a telnet client's
// window size, and the size a host gave the pty, make each page one line
// shorter than the screen when the drop file's page length (24) would fill
// it, so that the MORE prompt pushes no line off unseen.
#include <gtest/gtest.h>
#include <sys/ioctl.h>

#include <memory>
#include <string>
#include <vector>

#include "e2e/e2e_caller.h"

namespace {

using e2e::caller_line;

const std::string MORE_PROMPT = "MORE - [Y]es, [N]o, [C]ontinous, [R]edisplay ";

std::string window_size(uint8_t rows) {
    return std::string("\xFF\xFA\x1F\x00\x50\x00", 6) + char(rows) + "\xFF\xF0";
}

// The welcome screen, long enough for a few pages.
std::string numbered_welcome() {
    std::string text;
    for (int i = 0; i < 100; ++i)
        text += "line " + std::to_string(i) + ": the quick brown fox\r\n";
    return text;
}

std::unique_ptr<e2e::Caller> call(const e2e::Node& node, caller_line kind,
                                  const std::vector<std::string>& args = {}) {
    node.write("welcome", numbered_welcome());
    return e2e::call_on(node, kind, args);
}

::testing::AssertionResult page_ends_at(const std::string& page, int last) {
    std::string after = "line " + std::to_string(last + 1) + ":";
    if (page.find("line " + std::to_string(last) + ":") != std::string::npos &&
        page.find(after) == std::string::npos)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the page does not end at line " << last << ": "
                                         << page.substr(page.size() > 300 ? page.size() - 300 : 0);
}

}  // namespace

TEST(PageHeightE2e, ATelnetClientsWindowSizeShortensThePages) {
    e2e::Node node;
    auto caller = call(node, caller_line::socketpair, {"--telnet"});
    ASSERT_TRUE(caller);
    std::string got;
    ASSERT_TRUE(caller->take_until(MORE_PROMPT, got)) << caller->door->stderr_text();
    EXPECT_TRUE(page_ends_at(got, 23));  // no size told yet
    // A size counts from the next page: 9 lines of 10 rows.
    caller->send("\xFF\xFB\x1F" + window_size(10) + "Y");
    ASSERT_TRUE(caller->take_until(MORE_PROMPT, got));
    EXPECT_TRUE(page_ends_at(got, 32));
    // The caller makes his window taller: the next page fits the new one.
    caller->send(window_size(20) + "Y");
    ASSERT_TRUE(caller->take_until(MORE_PROMPT, got));
    EXPECT_TRUE(page_ends_at(got, 51));
}

TEST(PageHeightE2e, APtysSizeShortensThePages) {
    e2e::Node node;
    auto caller = call(node, caller_line::pty);
    ASSERT_TRUE(caller);
    std::string got;
    ASSERT_TRUE(caller->take_until(MORE_PROMPT, got)) << caller->door->stderr_text();
    EXPECT_TRUE(page_ends_at(got, 23));  // the pty had no size yet
    winsize size = {12, 80, 0, 0};
    ASSERT_EQ(ioctl(caller->to_door, TIOCSWINSZ, &size), 0);
    caller->send("Y");
    ASSERT_TRUE(caller->take_until(MORE_PROMPT, got));
    EXPECT_TRUE(page_ends_at(got, 34));
}

// Without a size the drop file's page length stands, byte for byte.
TEST(PageHeightE2e, WithoutASizeThePageLengthStands) {
    e2e::Node node;
    auto caller = call(node, caller_line::socketpair);
    ASSERT_TRUE(caller);
    std::string got;
    ASSERT_TRUE(caller->take_until(MORE_PROMPT, got)) << caller->door->stderr_text();
    EXPECT_TRUE(page_ends_at(got, 23));
}
