// The presentation settings after the header: the menu count, the list
// path and its length limit, and the two flags read as numbers in a row.
#include "presentation/settings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

class PresentationSettings : public ::testing::Test {
  protected:
    void SetUp() override {
        menu_count = continue_prompt = credit_enabled = credit_applied = 0;
        list_path.clear();
        std::memset(line_buf, 0, sizeof line_buf);
    }
};

struct TailCase {
    const char* name;
    std::string tail;
    int menu_count;
    std::string list_path;
    int continue_prompt;
    int credit_enabled;
};

TEST_F(PresentationSettings, ReadsLinesSixToNine) {
    // A Linux path is kept whole, far beyond a DOS path's 78 characters.
    const std::string path_300(300, 'p');
    const std::string path_longest(LIST_PATH_SIZE - 2, 'p');
    const TailCase cases[] = {
        {"all four", "12 screens on offer\nLIST.TXT\n1\n1\n", 12, "LIST.TXT", 1, 1},
        {"CR LF line ends", "12\r\nLIST.TXT\r\n0\r\n1\r\n", 12, "LIST.TXT", 0, 1},
        {"blank lines before the flags", "3\n/bbs/list\n\n1\n\n\n1\n", 3, "/bbs/list", 1, 1},
        {"text after line 8 stops line 9", "12\nLIST.TXT\n1 ask\n1\n", 12, "LIST.TXT", 1, 0},
        {"no menu number", "menu\nLIST.TXT\n1\n1\n", 0, "LIST.TXT", 1, 1},
        {"path of 300", "5\n" + path_300 + "\n1\n1\n", 5, path_300, 1, 1},
        {"longest path", "5\n" + path_longest + "\n1\n1\n", 5, path_longest, 1, 1},
        // Beyond that the step stops with the line full and the last
        // character goes; the remainder of the line is what lines 8 and 9 read.
        {"path too long", "5\n" + path_longest + "x7 8\n1\n1\n", 5, path_longest, 7, 8},
        {"empty path line", "5\n\n1\n1\n", 5, "", 1, 1},
        {"ends before line 7", "5\n", 5, "", 0, 0},
        {"path without line end", "5\nLIST.TXT", 5, "LIST.TXT", 0, 0},
        {"empty", "", 0, "", 0, 0},
        {"16-bit wrap", "65537\nL\n-1\n65536\n", 1, "L", -1, 0},
    };
    for (const TailCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        pc::TextFile config = pc::TextFile::from_bytes(c.tail);
        read_presentation_settings(config);
        EXPECT_EQ(menu_count, c.menu_count);
        EXPECT_EQ(std::string(list_path), c.list_path);
        EXPECT_EQ(continue_prompt, c.continue_prompt);
        EXPECT_EQ(credit_enabled, c.credit_enabled);
        EXPECT_EQ(credit_applied, 0);
    }
}

// The rest of line 6 passes through the shared scratch line.
TEST_F(PresentationSettings, RestOfLineSixLandsInTheScratchLine) {
    pc::TextFile config = pc::TextFile::from_bytes("12 screens on offer\nLIST.TXT\n1\n1\n");
    read_presentation_settings(config);
    EXPECT_STREQ(line_buf, " screens on offer\n");
}

}  // namespace
