// Text files read as DOS text mode reads them.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "pc/text_file.h"

namespace {

using pc::TextFile;

std::string read_all(TextFile& file) {
    std::string out;
    for (int c; (c = file.get()) != TextFile::END;)
        out += char(c);
    return out;
}

TEST(TextFileTest, LineEndsAndCtrlZ) {
    const struct {
        const char* what;
        std::string bytes, text;
    } cases[] = {
        {"CR LF", "a\r\nb\r\n", "a\nb\n"},
        {"LF alone", "a\nb", "a\nb"},
        {"lone CR stays", "a\rb\r", "a\rb\r"},
        {"CR CR LF", "a\r\r\nb", "a\r\nb"},
        {"Ctrl-Z ends the text",
         std::string("ab\r\n\x1a"
                     "cd\x1a",
                     7),
         "ab\n"},
        {"CR before Ctrl-Z", std::string("ab\r\x1a\n", 5), "ab\r"},
        {"Ctrl-Z first",
         std::string("\x1a"
                     "ab",
                     3),
         ""},
        {"NUL and high bytes kept", std::string("\0\xff\xb0", 3), std::string("\0\xff\xb0", 3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TextFile file = TextFile::from_bytes(c.bytes);
        EXPECT_EQ(read_all(file), c.text);
    }
}

TEST(TextFileTest, HighBytesAreNotEnd) {
    TextFile file = TextFile::from_bytes("\xff");
    EXPECT_EQ(file.get(), 0xFF);
    EXPECT_EQ(file.get(), TextFile::END);
}

TEST(TextFileTest, EndOfFileIsSetOnlyByAReadThatMeetsIt) {
    TextFile file = TextFile::from_bytes("ab");
    EXPECT_EQ(file.peek(), 'a');
    EXPECT_EQ(file.get(), 'a');
    EXPECT_EQ(file.get(), 'b');
    EXPECT_FALSE(file.eof());  // all read, but no read has met the end yet
    EXPECT_EQ(file.peek(), TextFile::END);
    EXPECT_FALSE(file.eof());
    EXPECT_EQ(file.get(), TextFile::END);
    EXPECT_TRUE(file.eof());
    EXPECT_EQ(file.get(), TextFile::END);
    file.unget();  // nothing was taken, nothing goes back
    EXPECT_TRUE(file.eof());
    EXPECT_EQ(file.get(), TextFile::END);

    file.rewind();
    EXPECT_FALSE(file.eof());
    EXPECT_EQ(read_all(file), "ab");
}

TEST(TextFileTest, UngetStepsBackOneCharacter) {
    TextFile file = TextFile::from_bytes("xyz");
    file.unget();  // before any read: nothing to put back
    EXPECT_EQ(file.get(), 'x');
    EXPECT_EQ(file.get(), 'y');
    file.unget();
    file.unget();  // one step only
    EXPECT_EQ(file.get(), 'y');
    EXPECT_EQ(file.get(), 'z');
    file.unget();
    EXPECT_EQ(file.get(), 'z');
    EXPECT_FALSE(file.eof());
}

TEST(TextFileTest, OpenReadsTheWholeFileByItsDosName) {
    char templ[] = "/tmp/text_file_test.XXXXXX";
    ASSERT_NE(::mkdtemp(templ), nullptr);
    const std::string dir = templ;
    std::string big;
    for (int i = 0; i < 2000; ++i)
        big += "line " + std::to_string(i) + "\r\n";
    std::ofstream(dir + "/Door.Sys", std::ios::binary) << big << '\x1a' << "junk";

    auto file = TextFile::open(dir + "\\DOOR.SYS");
    ASSERT_TRUE(file.has_value());
    std::string want;
    for (int i = 0; i < 2000; ++i)
        want += "line " + std::to_string(i) + "\n";
    EXPECT_EQ(read_all(*file), want);
    EXPECT_FALSE(TextFile::open(dir + "/absent").has_value());
    EXPECT_FALSE(TextFile::open(dir).has_value());  // a directory is no text file

    std::remove((dir + "/Door.Sys").c_str());
    ::rmdir(dir.c_str());
}

}  // namespace
