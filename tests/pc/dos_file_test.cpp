// The DOS file rules: joining, case-blind lookup, backslashes and the
// presence test, in a temporary directory.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "pc/dos_file.h"

namespace {

namespace fs = std::filesystem;

class DosFileTest : public ::testing::Test {
  protected:
    std::string dir;

    void SetUp() override {
        char templ[] = "/tmp/dos_file_test.XXXXXX";
        ASSERT_NE(::mkdtemp(templ), nullptr);
        dir = templ;
        fs::create_directory(dir + "/Screens");
        write("Screens/Welcome.ANS", "hi");
        write("Screens/menu", "m");
        write("Screens/MENU", "M");
        write("Screens/Door.Sys", "d");
        write("Screens/DOOR.SYS", "D");
        fs::create_directory(dir + "/Art");
        fs::create_directory(dir + "/ART");
        write("ART/one", "1");
    }
    void TearDown() override {
        std::error_code ec;
        fs::permissions(dir + "/locked", fs::perms::owner_all, ec);
        fs::remove_all(dir, ec);
    }
    void write(const std::string& name, const std::string& text) {
        std::ofstream(dir + "/" + name) << text;
    }
    std::string read(const std::string& path) {
        FILE* f = pc::dos_fopen(path, "rb");
        if (!f) return "(none)";
        char buf[16] = {};
        size_t got = std::fread(buf, 1, sizeof buf - 1, f);
        std::fclose(f);
        return std::string(buf, got);
    }
};

TEST(DosJoinTest, DirectoryOneSlashAndName) {
    EXPECT_EQ(pc::dos_join("/bbs/node1", "DOOR.SYS"), "/bbs/node1/DOOR.SYS");
    EXPECT_EQ(pc::dos_join("", "DOOR.SYS"), "DOOR.SYS");
}

TEST_F(DosFileTest, ResolveFindsNamesWithoutRegardToCase) {
    const std::string s = dir + "/Screens/";
    const struct {
        std::string path, resolved;
    } cases[] = {
        {s + "Welcome.ANS", s + "Welcome.ANS"},
        {s + "WELCOME.ans", s + "Welcome.ANS"},
        {s + "welcome.ans", s + "Welcome.ANS"},
        {s + "menu", s + "menu"},  // the exact name wins
        {s + "Menu", s + "MENU"},  // else the first in byte order
        {s + "door.sys", s + "DOOR.SYS"},
        {s + "nothing", s + "nothing"},  // not there: unchanged
        {dir + "\\Screens\\welcome.ANS", s + "Welcome.ANS"},
        // Every part of the path is looked up, directories too.
        {dir + "/SCREENS/Welcome.ANS", s + "Welcome.ANS"},
        {dir + "/screens/welcome.ans", s + "Welcome.ANS"},
        {dir + "\\SCREENS\\DOOR.sys", s + "DOOR.SYS"},
        {dir + "/SCREENS/nothing", s + "nothing"},  // the part found is kept
        {dir + "/nodir/welcome.ans", dir + "/nodir/welcome.ans"},
        {dir + "/Art/one", dir + "/Art/one"},  // an exact directory wins
        {dir + "/art/one", dir + "/ART/one"},  // else the first in byte order
        {dir + "/ART/./ONE", dir + "/ART/./one"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pc::dos_resolve(c.path), c.resolved) << c.path;
    EXPECT_EQ(read(s + "WELCOME.ANS"), "hi");
    EXPECT_EQ(read(dir + "\\Screens\\mEnU"), "M");
    EXPECT_EQ(read(s + "missing"), "(none)");
    EXPECT_EQ(read(dir + "/screens"), "(none)");  // present, but no file to open
    EXPECT_EQ(read(dir + "\\art\\ONE"), "1");
}

TEST_F(DosFileTest, ResolveInTheCurrentDirectory) {
    const fs::path old = fs::current_path();
    fs::current_path(dir + "/Screens");
    EXPECT_EQ(pc::dos_resolve("WELCOME.ANS"), "Welcome.ANS");
    EXPECT_EQ(pc::dos_file_missing("welcome.ans"), 0);
    fs::current_path(old);
}

TEST_F(DosFileTest, MissingCountsOnlyNamesThatAreNotThere) {
    const struct {
        std::string path;
        int missing;
    } cases[] = {
        {dir + "/Screens/Welcome.ANS", 0},
        {dir + "/Screens/WELCOME.ANS", 0},
        {dir + "\\Screens\\welcome.ans", 0},
        {dir + "/Screens", 0},  // a directory is there
        {dir + "/Screens/absent", 1},
        {dir + "/nodir/Welcome.ANS", 1},
        {"", 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pc::dos_file_missing(c.path), c.missing) << c.path;
}

TEST_F(DosFileTest, UnreadableFileCountsAsPresent) {
    if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
    write("locked", "secret");
    fs::permissions(dir + "/locked", fs::perms::none);
    EXPECT_EQ(pc::dos_file_missing(dir + "/locked"), 0);
    EXPECT_EQ(pc::dos_file_missing(dir + "/LOCKED"), 0);
}

TEST_F(DosFileTest, FifoDoesNotHoldTheTestUp) {
    ASSERT_EQ(::mkfifo((dir + "/pipe").c_str(), 0600), 0);
    EXPECT_EQ(pc::dos_file_missing(dir + "/PIPE"), 0);
}

}  // namespace
