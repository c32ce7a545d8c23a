// A screen file goes in runs between the polls a machine says it would
// skip: whatever the runs, both sides see what a poll at every byte gives
// them, pages, prompts and their answers, Ctrl-Z, a redisplay and files
// longer than the door reads at once included, and runs that go over the
// line ends whose check would only count them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/scenario.h"
#include "term/term_node.h"

using namespace term_test;

namespace {

// Lines of colour, CP437 glyphs and text, some wider than the screen;
// every fourth with a Ctrl-Z unless `plain`.
std::string runs_screen(int count, bool plain = false) {
    std::string out;
    for (int i = 0; i < count; ++i) {
        out += "\x1b[1;3" + std::to_string(i % 8) + "m\xc9\xcd\xcd line " + std::to_string(i);
        out += std::string(size_t(20 + i * 13 % 90), char('a' + i % 26));
        out += i % 4 == 0 && !plain ? "\x1a\r\n" : "\r\n";
    }
    return out;
}

struct RunsCase {
    const char* name;
    std::string welcome;
    int screen_lines;
    std::vector<std::string> answers;  // at each MORE prompt
};

ScenarioResult runs_call(const RunsCase& c, unsigned polls_skipped) {
    Caller caller;
    caller.screen_lines = c.screen_lines;
    Node node = term_node(caller);
    node.file("welcome", c.welcome);
    node.polls_skipped = polls_skipped;
    Script script;
    for (const std::string& answer : c.answers)
        script.expect_caller("]edisplay").caller_sends(answer);
    script.expect_caller("To Continue").caller_sends(" ");
    return run_door(node, script);
}

}  // namespace

TEST(ScreenRuns, BothSidesSeeWhatAPollAtEveryByteShows) {
    const RunsCase cases[] = {
        {"pages read on, then continuous", runs_screen(60), 20, {"Y", "C"}},
        {"a redisplay, then no", runs_screen(30), 12, {"R", "Y", "N"}},
        {"no paging, longer than a block", "{" + runs_screen(200), 24, {}},
        {"any key at every page", "@" + runs_screen(50), 20, {}},
        // Nothing but line ends between the pages: a run goes over many.
        {"pages of plain lines", runs_screen(70, true), 16, {"Y", "Y", "Y", "C"}},
        {"a short page, then no", runs_screen(40, true), 5, {"Y", "N"}},
    };
    for (const RunsCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScenarioResult bytes = runs_call(c, 0);
        ScenarioResult runs = runs_call(c, 1000);
        ASSERT_TRUE(ended_with(bytes, 0));
        ASSERT_TRUE(ended_with(runs, 0)) << runs.transcript();
        EXPECT_TRUE(runs.caller == bytes.caller) << runs.transcript();
        EXPECT_TRUE(runs.console == bytes.console);
        EXPECT_EQ(runs.screen.rows, bytes.screen.rows);
    }
}
