// The reading steps against the formatted reads they stand for: what is
// taken, what is left for the next step, and when the end counts as met.
#include "caller/text_scan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Everything a step left unread.
std::string rest_of(pc::TextFile& file) {
    std::string rest;
    for (int c = file.get(); c != pc::TextFile::END; c = file.get())
        rest.push_back(char(c));
    return rest;
}

constexpr long UNTOUCHED = 4242;

struct NumberCase {
    const char* input;
    bool ok;
    long value;
    const char* rest;
    bool eof;
};

TEST(TextScan, DecimalTakesSignAndDigitsAfterWhiteSpace) {
    const NumberCase cases[] = {
        {"42\n", true, 42, "\n", false},
        {"\n\n \t-15 minutes", true, -15, " minutes", false},
        {"+7", true, 7, "", true},
        {"12word", true, 12, "word", false},
        {"abc", false, UNTOUCHED, "abc", false},
        {"-x", false, UNTOUCHED, "x", false},
        {"", false, UNTOUCHED, "", true},
        {" \n ", false, UNTOUCHED, "", true},
    };
    for (const NumberCase& c : cases) {
        SCOPED_TRACE(c.input);
        pc::TextFile file = pc::TextFile::from_bytes(c.input);
        long value = UNTOUCHED;
        EXPECT_EQ(scan_decimal(file, value), c.ok);
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(file.eof(), c.eof);
        EXPECT_EQ(rest_of(file), c.rest);
    }
}

TEST(TextScan, HexTakesEitherCaseAndTheUsualPrefix) {
    const NumberCase cases[] = {
        {"3E8\n", true, 0x3E8, "\n", false},
        {"2e8 base of COM3", true, 0x2E8, " base of COM3", false},
        {"\n0x3E8", true, 0x3E8, "", true},
        {"0xg", true, 0, "g", false},
        {"ff", true, 0xFF, "", true},
        {"g12", false, UNTOUCHED, "g12", false},
        {"", false, UNTOUCHED, "", true},
    };
    for (const NumberCase& c : cases) {
        SCOPED_TRACE(c.input);
        pc::TextFile file = pc::TextFile::from_bytes(c.input);
        unsigned long value = UNTOUCHED;
        EXPECT_EQ(scan_hex(file, value), c.ok);
        EXPECT_EQ(value, static_cast<unsigned long>(c.value));
        EXPECT_EQ(file.eof(), c.eof);
        EXPECT_EQ(rest_of(file), c.rest);
    }
}

TEST(TextScan, WordSkipsBlankLinesAndStopsBeforeWhiteSpace) {
    struct Case {
        const char* input;
        bool ok;
        const char* word;
        const char* rest;
    } const cases[] = {
        {"\n\n  C:\\BBS\\NODE1 drop files\n", true, "C:\\BBS\\NODE1", " drop files\n"},
        {"last", true, "last", ""},
        {"\t\n ", false, "", ""},
        {"", false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        pc::TextFile file = pc::TextFile::from_bytes(c.input);
        std::string word = "old";
        EXPECT_EQ(scan_word(file, word), c.ok);
        EXPECT_EQ(word, c.word);
        EXPECT_EQ(rest_of(file), c.rest);
    }
}

TEST(TextScan, LineStepsStopAfterLineEndOrAtTheirLimit) {
    struct Case {
        const char* input;
        int max;
        std::vector<std::string> steps;
    } const cases[] = {
        {"ab\ncd", SCAN_LINE_MAX, {"ab\n", "cd"}},
        {"\n\nx\n", SCAN_LINE_MAX, {"\n", "\n", "x\n"}},
        {"abcdef\n", 3, {"abc", "def", "\n"}},
        {"abc\n", 4, {"abc\n"}},
        {"", SCAN_LINE_MAX, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        pc::TextFile file = pc::TextFile::from_bytes(c.input);
        std::vector<std::string> steps;
        std::string line;
        while (scan_line(file, line, c.max))
            steps.push_back(line);
        EXPECT_EQ(steps, c.steps);
        EXPECT_TRUE(file.eof());
    }
}

TEST(TextScan, CutLineEndTakesTheLineEndOrTheCharacterAtTheLimit) {
    struct Case {
        const char* line;
        int max;
        const char* cut;
    } const cases[] = {
        {"My BBS\n", SCAN_LINE_MAX, "My BBS"},
        {"\n", SCAN_LINE_MAX, ""},
        {"abc", 3, "ab"},
        {"ab\n", 3, "ab"},
        // The last line of a file without a line end loses nothing.
        {"My BBS", SCAN_LINE_MAX, "My BBS"},
        {"", SCAN_LINE_MAX, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::string line = c.line;
        scan_cut_line_end(line, c.max);
        EXPECT_EQ(line, c.cut);
    }
}

TEST(TextScan, AtolConvertsTheLeadingNumber) {
    struct Case {
        const char* text;
        long value;
    } const cases[] = {
        {"38400", 38400}, {"2:", 2}, {" -3", -3}, {"+5x", 5},
        {"N", 0},         {"", 0},   {"-", 0},    {"007", 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(scan_atol(c.text), c.value);
    }
}

TEST(TextScan, RestOfLineLeavesTheNextLineWhole) {
    pc::TextFile file = pc::TextFile::from_bytes("5 the IRQ\n3E8\n");
    long irq = 0;
    ASSERT_TRUE(scan_decimal(file, irq));
    EXPECT_TRUE(scan_rest_of_line(file));
    EXPECT_EQ(rest_of(file), "3E8\n");
    EXPECT_FALSE(scan_rest_of_line(file));
}

}  // namespace
