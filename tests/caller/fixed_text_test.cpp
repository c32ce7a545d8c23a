// The caller record's two kinds of text keep the same value for the same
// input: a path kept in a string is cut where a fixed text would be.
#include "caller/fixed_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr size_t CAPACITY = 8;

struct CutCase {
    const char* name;
    std::string input;
    std::string kept;
};

TEST(CallerTexts, BothKindsCutAtTheCapacityAndAtANul) {
    const CutCase cases[] = {
        {"empty", "", ""},
        {"short", "C:\\BBS", "C:\\BBS"},
        {"exactly the capacity", "12345678", "12345678"},
        {"longer", "123456789ABC", "12345678"},
        {"a NUL inside", std::string("/bbs\0/x", 7), "/bbs"},
        {"a NUL past the capacity", std::string("123456789\0", 10), "12345678"},
        {"a NUL first", std::string("\0abc", 4), ""},
    };
    for (const CutCase& c : cases) {
        SCOPED_TRACE(c.name);
        fixed_text<CAPACITY> fixed;
        long_text<CAPACITY> long_one;
        fixed.assign(c.input);
        long_one.assign(c.input);
        EXPECT_EQ(fixed.view(), c.kept);
        EXPECT_EQ(long_one.view(), c.kept);
        EXPECT_EQ(long_one.size(), fixed.size());
        EXPECT_EQ(long_one.empty(), fixed.empty());
        EXPECT_STREQ(long_one.c_str(), c.kept.c_str());
    }
}

TEST(CallerTexts, ALongTextTakesAWholePathAndClears) {
    long_text<4095> dir;
    const std::string path = "/" + std::string(4094, 'd');
    dir.assign(path + "/more");
    EXPECT_EQ(dir.view(), path);
    dir.clear();
    EXPECT_TRUE(dir.empty());
    EXPECT_STREQ(dir.c_str(), "");
}

}  // namespace
