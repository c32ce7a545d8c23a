// The configuration header: each line's value, what may follow it, and
// that the file comes back at line 6 whatever the header held.
#include "caller/door_config.h"

#include <gtest/gtest.h>

#include <string>

#include "caller/caller_info.h"
#include "caller/text_scan.h"
#include "support/temp_dir.h"

namespace {

struct HeaderCase {
    const char* name;
    std::string bytes;
    std::string drop_dir;
    std::string bbs_name;
    int pcboard_mode;
    int com_irq;
    int com_base;
    const char* next;
};

class DoorConfig : public ::testing::Test {
  protected:
    void SetUp() override { caller_info = CallerInfo{}; }

    // Reads the header and returns the first word after it.
    std::string read(const std::string& bytes) {
        dir_.write("TAVMER.CNF", bytes);
        std::string path = dir_.at("TAVMER.CNF");
        pc::TextFile config = read_door_config(path.c_str());
        std::string next;
        scan_word(config, next);
        return next;
    }

    void expect_header(const HeaderCase& c) {
        SCOPED_TRACE(c.name);
        caller_info = CallerInfo{};
        EXPECT_EQ(read(c.bytes), c.next);
        EXPECT_EQ(caller_info.drop_dir.view(), c.drop_dir);
        EXPECT_EQ(caller_info.bbs_name.view(), c.bbs_name);
        EXPECT_EQ(caller_info.pcboard_mode, c.pcboard_mode);
        EXPECT_EQ(caller_info.com_irq, c.com_irq);
        EXPECT_EQ(caller_info.com_base, c.com_base);
    }

    TempDir dir_;
};

TEST_F(DoorConfig, ReadsTheHeaderAndStopsAtLineSix) {
    const std::string name_70(70, 'n');
    const HeaderCase cases[] = {
        {"comments after values",
         "C:\\BBS\\NODE1 where DOOR.SYS is\nThe Tavern BBS\n1 pcb\n5 irq\n3E8 base\n12\n",
         "C:\\BBS\\NODE1", "The Tavern BBS", 1, 5, 0x3E8, "12"},
        {"pcboard 2, small hex", "/bbs\nX\n2\n7\n2e8\nLIST\n", "/bbs", "X", 1, 7, 0x2E8, "LIST"},
        {"pcboard 0", "/bbs\nX\n0\n4\n2E8\nLIST\n", "/bbs", "X", 0, 4, 0x2E8, "LIST"},
        {"long name keeps line 3", "/bbs\n" + name_70 + "\n1\n3\n3E8\nLIST\n", "/bbs",
         name_70.substr(0, 59), 1, 3, 0x3E8, "LIST"},
        {"blank lines before numbers", "/bbs\nX\n\n1\n\n\n5\n\n3E8\nLIST\n", "/bbs", "X", 1, 5,
         0x3E8, "LIST"},
        {"no number skips its line", "/bbs\nX\nyes\nnone\n3E8\nLIST\n", "/bbs", "X", 0, 0, 0x3E8,
         "LIST"},
        {"CR LF line ends", "/bbs\r\nThe Tavern\r\n1\r\n5\r\n3E8\r\nLIST\r\n", "/bbs", "The Tavern",
         1, 5, 0x3E8, "LIST"},
        {"16-bit wrap", "/bbs\nX\n65536\n65541\n103E8\nLIST\n", "/bbs", "X", 0, 5, 0x3E8, "LIST"},
        // A Linux path is kept whole, not cut to a DOS path's 49 characters.
        {"long drop dir", "/" + std::string(200, 'd') + "\nX\n1\n5\n3E8\nLIST\n",
         "/" + std::string(200, 'd'), "X", 1, 5, 0x3E8, "LIST"},
    };
    for (const HeaderCase& c : cases)
        expect_header(c);
}

TEST_F(DoorConfig, AFileThatEndsEarlyLeavesTheRestZero) {
    const HeaderCase cases[] = {
        {"empty", "", "", "", 0, 0, 0, ""},
        {"two lines", "/bbs\nThe Tavern\n", "/bbs", "The Tavern", 0, 0, 0, ""},
        // The last character of a name without a line end is a real one.
        {"name without line end", "/bbs\nThe Tavern", "/bbs", "The Tavern", 0, 0, 0, ""},
        {"four lines", "/bbs\nX\n1\n5\n", "/bbs", "X", 1, 5, 0, ""},
    };
    for (const HeaderCase& c : cases)
        expect_header(c);
}

}  // namespace
