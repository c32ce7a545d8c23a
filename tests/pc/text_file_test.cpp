// Text files read as DOS text mode reads them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <string>

#include "pc/dos_file.h"
#include "pc/text_file.h"
#include "support/temp_dir.h"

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

// One look gives what two gave: whether the name is there at all (as
// dos_file_missing counts it) and the text, or why there is none. A FIFO
// or a directory planted under the name is there, and is no text.
TEST(TextFileTest, ReadTellsAMissingNameFromOneThatCannotBeRead) {
    TempDir dir;
    dir.write("Door.Sys", "COM1:\r\n");
    dir.make_dir("Screens");
    ASSERT_EQ(::mkfifo(dir.at("pipe").c_str(), 0600), 0);
    ASSERT_EQ(::symlink("absent", dir.at("dangling").c_str()), 0);
    const struct {
        std::string path;
        bool missing;
        int error;  // 0: read
    } cases[] = {
        {dir.at("Door.Sys"), false, 0},
        {dir.at("DOOR.SYS"), false, 0},  // found without regard to case
        {dir.path() + "\\door.sys", false, 0},
        {dir.at("absent"), true, ENOENT},
        {dir.at("nodir/Door.Sys"), true, ENOENT},
        {dir.at("dangling"), true, ENOENT},
        {dir.at("SCREENS"), false, EISDIR},
        {dir.at("PIPE"), false, EINVAL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        pc::TextFileRead found = TextFile::read(c.path);
        EXPECT_EQ(found.missing, c.missing);
        EXPECT_EQ(found.missing, pc::dos_file_missing(c.path) == 1);
        EXPECT_EQ(found.error, c.error);
        ASSERT_EQ(found.file.has_value(), c.error == 0);
        if (found.file) {
            EXPECT_EQ(read_all(*found.file), "COM1:\n");
        }
    }
    if (!temp_dir_modes_enforced()) return;  // root reads every file
    dir.write("locked", "x", 0);
    pc::TextFileRead locked = TextFile::read(dir.at("LOCKED"));
    EXPECT_FALSE(locked.missing);
    EXPECT_EQ(locked.error, EACCES);
}

// Files of every size around the reads' pieces come whole; one larger
// than the limit gives its first TEXT_FILE_MAX_BYTES, however large it
// says it is.
TEST(TextFileTest, ReadTakesTheWholeFileUpToTheLimit) {
    TempDir dir;
    for (size_t size : {size_t(0), size_t(1), size_t(4095), size_t(4096), size_t(4097),
                        size_t(70000), pc::TEXT_FILE_MAX_BYTES}) {
        SCOPED_TRACE(size);
        dir.write("f", std::string(size, 'x'));
        std::optional<TextFile> file = TextFile::open(dir.at("f"));
        ASSERT_TRUE(file.has_value());
        EXPECT_EQ(read_all(*file), std::string(size, 'x'));
    }
    int fd = ::open(dir.at("sparse").c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, off_t(1) << 30), 0);
    ::close(fd);
    std::optional<TextFile> sparse = TextFile::open(dir.at("sparse"));
    ASSERT_TRUE(sparse.has_value());
    EXPECT_EQ(read_all(*sparse), std::string(pc::TEXT_FILE_MAX_BYTES, '\0'));
}

}  // namespace
