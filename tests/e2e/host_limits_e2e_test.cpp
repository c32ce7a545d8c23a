// What a host's limits and signals do to a door, end to end: a file size
// limit below the size of a shared log, a log on a full disk, and the
// signals that end a process, each of which leaves its line in the log.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "e2e/fast_clock.h"

namespace {

using namespace std::chrono_literals;

constexpr auto DOOR_WAIT = 15s;
constexpr rlim_t SIZE_LIMIT = 4096;  // ulimit -f 4
constexpr size_t SHARED_LOG_SIZE = 8192;

// A call on a socketpair: the door on fd 3.
struct Call {
    int caller = -1;
    std::unique_ptr<e2e::Door> door;
    std::string got;

    Call(const e2e::Node& node, const std::vector<std::string>& args) {
        int ends[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return;
        door = std::make_unique<e2e::Door>(node, args, std::vector<e2e::ChildFd>{{3, ends[1]}});
        close(ends[1]);
        caller = ends[0];
    }
    ~Call() {
        door.reset();
        if (caller >= 0) close(caller);
    }
    size_t seen = 0;  // the end of the last text seen: each looks past it
    // A prompt is looked for where it can come next, not found again where
    // an earlier one was: a key sent before the prompt is the screen's.
    bool sees(const std::string& text) {
        if (!e2e::read_until(caller, got, text, DOOR_WAIT, seen)) return false;
        seen = got.find(text, seen) + text.size();
        return true;
    }
    // Any key at the welcome's prompt, the screen, X at the next.
    int to_the_end() {
        if (!sees(e2e::ANY_KEY_PROMPT)) return -2;
        e2e::write_all(caller, "\r");
        if (!sees(e2e::SCREEN_ONE_END) || !sees("To Continue")) return -3;
        e2e::write_all(caller, "x\r");
        sees("Returning to Line Test BBS.");
        return door->wait_exit(DOOR_WAIT);
    }
};

// The soft file size limit for the doors started meanwhile; the test's own
// goes back after.
struct FileSizeLimit {
    rlimit saved = {};
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved);
        rlimit lower = saved;
        lower.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lower);
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &saved); }
};

}  // namespace

// ulimit -f below the size of the log that the nodes share: the door used
// to die of SIGXFSZ at its first line, before the welcome. Now the log's
// writes fail with EFBIG, which is one warning, and the call goes on.
TEST(HostLimits, AFileSizeLimitBelowTheSharedLogIsOneWarning) {
    e2e::FastClock fast_clock;  // the farewell's pauses pass ten times as fast
    e2e::Node node;
    node.write("calls.log", std::string(SHARED_LOG_SIZE, '.'));
    std::unique_ptr<Call> call;
    {
        FileSizeLimit limit(SIZE_LIMIT);
        call = std::make_unique<Call>(node,
                                      std::vector<std::string>{"--line=fd:3", "--log=calls.log"});
    }
    ASSERT_GE(call->caller, 0);
    EXPECT_EQ(call->to_the_end(), 0) << call->got.size() << " bytes\n" << call->door->stderr_text();
    EXPECT_EQ(call->door->end_signal(), 0);
    const std::string& err = call->door->stderr_text();
    EXPECT_EQ(e2e::count_of(err, "tavmer: cannot write the call log " + node.dir() +
                                     "/calls.log: File too large; the call goes on"),
              1)
        << err;
    EXPECT_EQ(e2e::count_of(err, "\n"), 1) << err;
    EXPECT_EQ(e2e::read_file(node.dir() + "/calls.log"), std::string(SHARED_LOG_SIZE, '.'));
}

// A log on a full disk (a small tmpfs of the test's, filled): its lines
// were lost without a word; now the first loss is told, once.
TEST(HostLimits, ALogOnAFullDiskIsOneWarning) {
    e2e::FastClock fast_clock;  // the farewell's pauses pass ten times as fast
    if (geteuid() != 0) GTEST_SKIP() << "needs root to mount a small file system";
    e2e::Node node;
    std::string disk = node.dir() + "/disk";
    ASSERT_EQ(mkdir(disk.c_str(), 0755), 0);
    if (mount("tmpfs", disk.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    struct Unmount {
        std::string path;
        ~Unmount() { umount2(path.c_str(), MNT_DETACH); }
    } unmount{disk};
    // The log first, empty, so that its first line needs a page of its own.
    int log = open((disk + "/calls.log").c_str(), O_WRONLY | O_CREAT, 0640);
    ASSERT_GE(log, 0);
    close(log);
    int filler = open((disk + "/filler").c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(filler, 0);
    std::string block(4096, 'f');
    while (write(filler, block.data(), block.size()) > 0) {
    }
    ASSERT_EQ(errno, ENOSPC);
    close(filler);

    Call call(node, {"--line=fd:3", "--log=disk/calls.log"});
    ASSERT_GE(call.caller, 0);
    EXPECT_EQ(call.to_the_end(), 0) << call.door->stderr_text();
    const std::string& err = call.door->stderr_text();
    EXPECT_EQ(e2e::count_of(err, "tavmer: cannot write the call log " + disk +
                                     "/calls.log: No space left on device; the call goes on"),
              1)
        << err;
    EXPECT_EQ(e2e::count_of(err, "\n"), 1) << err;
}

// Every signal that ends the door leaves "end: killed by signal N" in the
// log, as one line like the others, and the door dies of that signal.
TEST(HostLimits, EveryEndingSignalIsLoggedAndThenTheDoorDiesOfIt) {
    rlimit no_core = {0, 0};
    rlimit saved_core = {};
    getrlimit(RLIMIT_CORE, &saved_core);
    setrlimit(RLIMIT_CORE, &no_core);  // a core for each is no use to anyone
    for (int number : {SIGSEGV, SIGABRT, SIGBUS, SIGUSR1, SIGQUIT, SIGALRM, SIGRTMIN + 2}) {
        SCOPED_TRACE(std::string("signal ") + std::to_string(number) + " " + strsignal(number));
        e2e::Node node;
        Call call(node, {"--line=fd:3", "--log=calls.log"});
        ASSERT_GE(call.caller, 0);
        ASSERT_TRUE(call.sees(e2e::ANY_KEY_PROMPT)) << call.door->stderr_text();
        time_t before = time(nullptr);
        ASSERT_EQ(kill(call.door->pid(), number), 0);
        EXPECT_EQ(call.door->wait_exit(DOOR_WAIT), -1);
        EXPECT_EQ(call.door->end_signal(), number) << call.door->stderr_text();
        std::string log = e2e::read_file(node.dir() + "/calls.log");
        std::smatch found;
        std::regex last_line(
            R"((\d{4})-(\d\d)-(\d\d) (\d\d):(\d\d):(\d\d) node 0 pid (\d+): end: killed by signal )" +
            std::to_string(number) + "\n$");
        ASSERT_TRUE(std::regex_search(log, found, last_line)) << log;
        EXPECT_EQ(e2e::count_of(log, " end: "), 1) << log;
        // The time is the local time of the signal, as the other lines have it.
        time_t after = time(nullptr);
        tm stamp = {};
        stamp.tm_isdst = -1;
        ASSERT_NE(strptime(found.str(0).c_str(), "%Y-%m-%d %H:%M:%S", &stamp), nullptr);
        time_t logged = mktime(&stamp);
        EXPECT_GE(logged, before - 1) << log;
        EXPECT_LE(logged, after + 1) << log;
        EXPECT_NE(log.find("start: Lin Line"), std::string::npos) << log;
        EXPECT_NE(log.find(" pid " + found.str(7) + ": start: "), std::string::npos) << log;
    }
    setrlimit(RLIMIT_CORE, &saved_core);
}
