// A drop directory that another user can write, with the door run as root
// (as inetd and systemd often run it): that user's links in place of
// QELDOS.DAT, DOOR.SYS, DOOR32.SYS and the call log are not followed, the
// sysop's own links are, and the attach socket's mode is never set through
// a name that user could have swapped for a link meanwhile. The second
// user is made with useradd for the test; without root the tests skip.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "e2e/fast_clock.h"
#include "e2e/other_user.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr auto DOOR_WAIT = 15s;
constexpr size_t RECORD_SIZE = 141;
constexpr size_t CREDIT_OFFSET = 103;

// A credit record whose credit reads "oo", 28527, as two bytes of text
// would: what the door showed of a root-only file before.
std::string record_reading_oo() {
    std::string record(RECORD_SIZE, '\0');
    record[CREDIT_OFFSET] = 'o';
    record[CREDIT_OFFSET + 1] = 'o';
    return record;
}

mode_t mode_of(const std::string& path) {
    struct stat st = {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// The node with the credit given back and no screens after the welcome,
// its drop directory root's and writable by the other user's group, as
// hosts make node directories; the top searchable by everyone.
class HostileDir : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!user.missing().empty()) GTEST_SKIP() << user.missing();
        node.write("TAVMER.CNF",
                   "drop\r\nLine Test BBS\r\n0\r\n4\r\n3E8\r\n0\r\nLIST\r\n0\r\n1\r\n");
        node.write("LIST", "9\r\n");
        ASSERT_EQ(chmod(node.dir().c_str(), 0755), 0);
        ASSERT_EQ(chown(drop().c_str(), 0, user.gid()), 0);
        ASSERT_EQ(chmod(drop().c_str(), 0775), 0);
    }

    std::string drop() const { return node.dir() + "/drop"; }
    std::string path(const std::string& name) const { return node.dir() + "/" + name; }
    // A file of root's that nobody else may read.
    void root_only(const std::string& name, const std::string& bytes) const {
        node.write(name, bytes);
        ASSERT_EQ(chmod(path(name).c_str(), 0600), 0);
    }

    // The call on a socketpair: the welcome, any key, the closing.
    void call(const std::vector<std::string>& args, int run_as = -1) {
        int ends[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
        caller = ends[0];
        door = std::make_unique<e2e::Door>(node, args, std::vector<e2e::ChildFd>{{3, ends[1]}},
                                           nullptr, run_as);
        close(ends[1]);
    }
    void answer_and_finish() {
        ASSERT_TRUE(e2e::read_until(caller, got, e2e::ANY_KEY_PROMPT, DOOR_WAIT))
            << got << door->stderr_text();
        e2e::write_all(caller, "\r");
        e2e::read_until(caller, got, "Returning to Line Test BBS.", DOOR_WAIT);
        code = door->wait_exit(DOOR_WAIT);
        got += e2e::read_for(caller, 100ms);
    }
    void TearDown() override {
        door.reset();
        if (caller >= 0) close(caller);
    }

    e2e::FastClock fast_clock;  // the farewell's pauses pass ten times as fast
    e2e::OtherUser user;
    e2e::Node node;
    std::unique_ptr<e2e::Door> door;
    int caller = -1;
    std::string got;
    int code = -2;
};

TEST_F(HostileDir, AnotherUsersLinkAsTheCreditRecordIsNotFollowed) {
    root_only("secret", record_reading_oo());
    ASSERT_TRUE(user.symlink("../secret", drop() + "/QELDOS.DAT"));
    call({"--line=fd:3", "--log=call.log"});
    answer_and_finish();
    EXPECT_EQ(code, 0) << door->stderr_text();
    EXPECT_NE(got.find("Unable to Read QELDOS.DAT!"), std::string::npos) << got;
    EXPECT_EQ(got.find("Your Time Credit Was"), std::string::npos) << got;
    EXPECT_EQ(e2e::read_file(path("secret")), record_reading_oo());
    std::string log = e2e::read_file(path("call.log"));
    EXPECT_NE(log.find("cannot read the credit record " + drop() +
                       "/QELDOS.DAT: a symbolic link "
                       "of " +
                       user.name()),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("neither the door's user root (uid 0) nor the directory's owner root (uid "
                       "0); not followed"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("credit not written: QELDOS.DAT cannot be read"), std::string::npos) << log;
}

TEST_F(HostileDir, TheSysopsOwnLinkAsTheCreditRecordIsFollowed) {
    node.write("credits/QELDOS.DAT", std::string(RECORD_SIZE, '\0'));
    ASSERT_EQ(symlink("../credits/QELDOS.DAT", (drop() + "/QELDOS.DAT").c_str()), 0);
    call({"--line=fd:3"});
    answer_and_finish();
    EXPECT_EQ(code, 0) << door->stderr_text();
    EXPECT_NE(got.find("Your Time Credit Was: 0 min."), std::string::npos) << got;
    EXPECT_NE(got.find("Your New Time Credit Is: 1 min."), std::string::npos) << got;
    EXPECT_EQ(e2e::read_file(path("credits/QELDOS.DAT"))[CREDIT_OFFSET], '\1');
}

// The sysop's link to a name the other user has made a link: the second
// is judged on its own, in its own directory, and not followed.
TEST_F(HostileDir, ALinkToAnotherUsersLinkIsNotFollowed) {
    root_only("secret", record_reading_oo());
    ASSERT_TRUE(user.symlink("../secret", drop() + "/credit"));
    ASSERT_EQ(symlink("credit", (drop() + "/QELDOS.DAT").c_str()), 0);
    call({"--line=fd:3", "--log=call.log"});
    answer_and_finish();
    EXPECT_EQ(code, 0) << door->stderr_text();
    EXPECT_NE(got.find("Unable to Read QELDOS.DAT!"), std::string::npos) << got;
    EXPECT_EQ(e2e::read_file(path("secret")), record_reading_oo());
    std::string log = e2e::read_file(path("call.log"));
    EXPECT_NE(log.find("a symbolic link of " + user.name()), std::string::npos) << log;
}

// The door run as the other user follows that user's own link, in a
// directory of root's.
TEST_F(HostileDir, TheDoorsOwnUsersLinkIsFollowed) {
    node.write("credits/QELDOS.DAT", std::string(RECORD_SIZE, '\0'));
    ASSERT_EQ(chown(path("credits/QELDOS.DAT").c_str(), user.uid(), user.gid()), 0);
    for (const char* name : {"drop/DOOR.SYS", "TAVMER.CNF", "LIST", "welcome"})
        ASSERT_EQ(chmod(path(name).c_str(), 0644), 0);
    ASSERT_EQ(chmod(path("credits").c_str(), 0755), 0);
    ASSERT_TRUE(user.symlink("../credits/QELDOS.DAT", drop() + "/QELDOS.DAT"));
    call({"--line=fd:3"}, int(user.uid()));
    answer_and_finish();
    EXPECT_EQ(code, 0) << door->stderr_text();
    EXPECT_NE(got.find("Your New Time Credit Is: 1 min."), std::string::npos)
        << got << door->stderr_text();
}

TEST_F(HostileDir, AnotherUsersLinkAsDoorSysIsNotRead) {
    root_only("secret", e2e::read_file(drop() + "/DOOR.SYS"));
    fs::remove(drop() + "/DOOR.SYS");
    ASSERT_TRUE(user.symlink("../secret", drop() + "/DOOR.SYS"));
    call({"--line=fd:3", "--log=call.log"});
    EXPECT_EQ(door->wait_exit(DOOR_WAIT), 1);
    std::string log = e2e::read_file(path("call.log"));
    EXPECT_NE(log.find("cannot read the drop file " + drop() + "/DOOR.SYS: a symbolic link of " +
                       user.name()),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("not followed"), std::string::npos) << log;
    EXPECT_NE(door->stderr_text().find("not followed"), std::string::npos) << door->stderr_text();
}

TEST_F(HostileDir, AnotherUsersLinkAsDoor32SysIsNotRead) {
    fs::remove(drop() + "/DOOR.SYS");
    root_only(
        "secret",
        "0\r\n0\r\n38400\r\nHost BBS\r\n5\r\nSecret Caller\r\nalias\r\n20\r\n50\r\n1\r\n1\r\n");
    ASSERT_TRUE(user.symlink("../secret", drop() + "/DOOR32.SYS"));
    call({"--line=fd:3", "--log=call.log"});
    EXPECT_EQ(door->wait_exit(DOOR_WAIT), 1);
    std::string log = e2e::read_file(path("call.log"));
    EXPECT_NE(log.find("cannot read the drop file " + drop() + "/DOOR32.SYS: a symbolic link of " +
                       user.name()),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("Secret Caller"), std::string::npos) << log;
}

// The log is opened by the same rule: another user's link there is a log
// that cannot be opened, and the call goes on.
TEST_F(HostileDir, AnotherUsersLinkAsTheCallLogIsNotWritten) {
    root_only("secret", "root's own text\n");
    ASSERT_TRUE(user.symlink("../secret", drop() + "/calls.log"));
    call({"--line=fd:3", "--log=drop/calls.log"});
    answer_and_finish();
    EXPECT_EQ(code, 0) << door->stderr_text();
    EXPECT_EQ(e2e::read_file(path("secret")), "root's own text\n");
    EXPECT_NE(door->stderr_text().find("tavmer: cannot open the call log " + drop() +
                                       "/calls.log: a symbolic link of " + user.name()),
              std::string::npos)
        << door->stderr_text();
    EXPECT_NE(door->stderr_text().find("not followed; the call goes on without it"),
              std::string::npos)
        << door->stderr_text();
}

// The socket swapped for a link to a root-owned 0644 file the moment it is
// bound (a preloaded bind does it, as the other user could in that
// window): the door sets no mode through the name, so the file keeps its own.
TEST_F(HostileDir, TheAttachSocketModeIsNeverSetThroughASwappedName) {
    node.write("target", "root's file\n");
    ASSERT_EQ(chmod(path("target").c_str(), 0644), 0);
    std::string asan = std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "";
    setenv("LD_PRELOAD", TAVMER_BIND_SWAP, 1);
    setenv("TAVMER_TEST_SWAP_TARGET", path("target").c_str(), 1);
    setenv("ASAN_OPTIONS", (asan + (asan.empty() ? "" : ":") + "verify_asan_link_order=0").c_str(),
           1);
    call({"--line=fd:3"});
    unsetenv("LD_PRELOAD");
    unsetenv("TAVMER_TEST_SWAP_TARGET");
    setenv("ASAN_OPTIONS", asan.c_str(), 1);
    ASSERT_TRUE(door->stderr_until("bind_swap: the socket is a link now", DOOR_WAIT))
        << door->stderr_text();
    answer_and_finish();
    EXPECT_EQ(code, 0) << door->stderr_text();
    EXPECT_EQ(mode_of(path("target")), 0644u);
    EXPECT_EQ(e2e::read_file(path("target")), "root's file\n");
}

// Without the swap the socket is 0600 all the same: the umask at bind made it.
TEST_F(HostileDir, TheAttachSocketIsPrivateFromTheUmaskAlone) {
    call({"--line=fd:3"});
    ASSERT_TRUE(e2e::read_until(caller, got, e2e::ANY_KEY_PROMPT, DOOR_WAIT))
        << door->stderr_text();
    EXPECT_EQ(mode_of(drop() + "/tavmer.sock"), 0600u);
    e2e::write_all(caller, "\r");
    e2e::read_until(caller, got, "Returning to Line Test BBS.", DOOR_WAIT);
    EXPECT_EQ(door->wait_exit(DOOR_WAIT), 0);
}

}  // namespace
