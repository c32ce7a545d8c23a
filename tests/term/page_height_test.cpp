// A page that fits the caller's screen: where the line tells the screen's
// rows and the drop file's page length would fill it, a page holds one line
// less, so that the MORE prompt never pushes a line off unseen.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/scenario.h"
#include "term/term_node.h"

using namespace term_test;

namespace {

const std::string MORE_REDISPLAY =
    "\x1b[1;31;40mMORE - \x1b[33m[\x1b[31mY\x1b[33m]es, [\x1b[31mN\x1b[33m]o, "
    "[\x1b[31mC\x1b[33m]ontinous, [\x1b[31mR\x1b[33m]edisplay\x1b[0m ";
const std::string MORE_ANSWERED = MORE_REDISPLAY + "\x1b[45D\x1b[K" + YELLOW;
constexpr int SCREEN_LINES = 12;

std::string numbered_lines() {
    std::string out;
    for (int i = 1; i <= SCREEN_LINES; ++i)
        out += "Line " + std::to_string(i) + "\r\n";
    return out;
}

// The welcome screen of SCREEN_LINES lines as the caller gets it when each
// MORE prompt is answered Y, with pages of these lengths (the last one
// repeated).
std::string paged(std::vector<int> pages, int& prompts) {
    std::string out = "\r\n" + YELLOW;
    prompts = 0;
    size_t page = 0;
    int on_page = 0;
    for (int line = 1; line <= SCREEN_LINES; ++line) {
        out += "Line " + std::to_string(line) + "\r\n";
        if (++on_page < pages[page]) continue;
        out += MORE_ANSWERED;
        ++prompts;
        on_page = 0;
        page = std::min(page + 1, pages.size() - 1);
    }
    return out + "\r\n";  // the display's own closing line end
}

Script answering(int prompts) {
    Script script;
    for (int i = 0; i < prompts; ++i)
        script.expect_caller("]edisplay").caller_sends("Y");
    script.expect_caller("To Continue").caller_sends(" ");
    return script;
}

}  // namespace

TEST(PageHeight, APageLeavesTheLastRowForThePrompt) {
    struct Case {
        const char* name;
        int page_length;  // the drop file's
        uint16_t rows;    // the line's; 0 when it tells none
        std::vector<int> pages;
    };
    const Case cases[] = {
        {"the line tells nothing: the page length stands", 5, 0, {5}},
        {"a screen as tall as the page", 5, 5, {4}},
        {"a page longer than the screen", 24, 5, {4}},
        {"a page shorter than the screen stands", 4, 5, {4}},
        {"a screen of one row tells nothing useful", 5, 1, {5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Caller caller;
        caller.screen_lines = c.page_length;
        Node node = term_node(caller);
        node.file("welcome", numbered_lines());
        node.caller_rows = c.rows;
        int prompts = 0;
        std::string display = paged(c.pages, prompts);
        ScenarioResult r = run_door(node, answering(prompts));
        EXPECT_TRUE(ended_with(r, 0)) << r.transcript();
        EXPECT_TRUE(caller_began_with(r, up_to_first_any_key(true, display)));
    }
}

// The caller makes his window taller while the first page is written: that
// page keeps its length, the next ones fit the new screen.
TEST(PageHeight, AResizeCountsFromTheNextPage) {
    Caller caller;
    caller.screen_lines = 24;
    Node node = term_node(caller);
    node.file("welcome", numbered_lines());
    node.caller_rows = 4;
    node.caller_rows_later = 7;
    node.caller_resizes_after = 30;  // inside the first page
    int prompts = 0;
    std::string display = paged({3, 6}, prompts);
    ScenarioResult r = run_door(node, answering(prompts));
    EXPECT_TRUE(ended_with(r, 0)) << r.transcript();
    EXPECT_TRUE(caller_began_with(r, up_to_first_any_key(true, display)));
}
