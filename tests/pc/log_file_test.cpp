// The call log's file: the line a crash writes from its signal handler,
// made without the C library's time functions, must read as the lines
// strftime makes; and the writes that fail say why.
#include "pc/log_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <ctime>
#include <string>

#include "support/temp_dir.h"

namespace {

// Builds the expected line. The offset is added before gmtime_r breaks the time down, so the zone
// of the machine running the test has no part in the result.
std::string strftime_line(long seconds, long offset, const std::string& head, int signal_number) {
    time_t local = time_t(seconds + offset);
    tm parts = {};
    gmtime_r(&local, &parts);
    // The pattern is 19 characters and sizeof counts its NUL too, so the 20 bytes fit a four-digit
    // year exactly.
    char stamp[sizeof "YYYY-MM-DD HH:MM:SS"];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &parts);
    return std::string(stamp) + " " + head + "end: killed by signal " +
           std::to_string(signal_number) + "\n";
}

// Makes the line with the head and offset that the last log_file_arm_crash left, so a caller must
// arm first. The returned length bounds the string; no terminating NUL is relied on.
std::string crash_line(long seconds, int signal_number) {
    char line[pc::CRASH_LINE_MAX];
    return std::string(line, pc::log_file_crash_line(line, seconds, signal_number));
}

}  // namespace

TEST(LogFile, CrashLineReadsAsStrftimeWouldWriteIt) {
    const std::string head = "node 3 pid 4242: ";
    // Leap days, centuries, the 2038 boundary, and offsets either way.
    const long moments[] = {0L,          951782400L,  951868799L,  978307199L,  1709164800L,
                            1798020000L, 2147483647L, 2147483648L, 4107542400L, 4102444799L};
    // With -18000, moment 0 becomes 19:00:00 on 31 December 1969, so local times before the epoch
    // are covered as well.
    const long offsets[] = {0L, 3600L, -18000L, 19800L, 50400L, -43200L};
    for (long offset : offsets) {
        pc::log_file_arm_crash(-1, head, offset);
        for (long moment : moments) {
            // 951782400 is the first second of 29 February 2000 in UTC, and step 86399 its last.
            // From 951868799, that same last second, step 1 crosses into 1 March.
            for (long step : {0L, 1L, 86399L}) {
                long at = moment + step;
                EXPECT_EQ(crash_line(at, SIGSEGV), strftime_line(at, offset, head, SIGSEGV))
                    << at << " offset " << offset;
            }
        }
    }
    // Arms again because the loop left its last offset, -43200, in force.
    pc::log_file_arm_crash(-1, head, 0);
    EXPECT_EQ(crash_line(1798020000L, 64), strftime_line(1798020000L, 0, head, 64));
}

TEST(LogFile, CrashLineIsOneWriteToTheArmedLogAndNoneWhenDisarmed) {
    TempDir dir;
    std::string path = dir.path() + "/calls.log";
    int fd = pc::log_file_open(path);
    ASSERT_GE(fd, 0);
    pc::log_file_arm_crash(fd, "node 1 pid 7: ", 0);
    // The crash writer reads the clock itself, so the second may turn during the call. Times taken
    // on both sides give the two stamps the line may carry.
    time_t before = time(nullptr);
    pc::log_file_write_crash(SIGABRT);
    time_t after = time(nullptr);
    pc::log_file_arm_crash(-1, {}, 0);
    // Had the disarmed call still written, the file would hold two lines and match neither
    // expected text.
    pc::log_file_write_crash(SIGABRT);
    pc::log_file_close(fd);
    std::string text = dir.read("calls.log");
    EXPECT_TRUE(text == strftime_line(long(before), 0, "node 1 pid 7: ", SIGABRT) ||
                text == strftime_line(long(after), 0, "node 1 pid 7: ", SIGABRT))
        << text;
}

TEST(LogFile, AppendPastTheSizeLimitSaysFileTooLarge) {
    TempDir dir;
    std::string path = dir.path() + "/calls.log";
    int fd = pc::log_file_open(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(pc::log_file_append(fd, std::string(100, 'x')), 0);
    struct sigaction ignore = {}, saved = {};
    ignore.sa_handler = SIG_IGN;
    // SIGXFSZ by default ends the process. Ignored, it lets the write past the limit fail with
    // EFBIG instead.
    sigaction(SIGXFSZ, &ignore, &saved);
    rlimit limit = {}, saved_limit = {};
    getrlimit(RLIMIT_FSIZE, &saved_limit);
    limit = saved_limit;
    // Only the soft limit is lowered; the hard one stays, so the old value can be put back without
    // privileges.
    limit.rlim_cur = 150;
    setrlimit(RLIMIT_FSIZE, &limit);
    int cut = pc::log_file_append(fd, std::string(100, 'y'));  // 50 go in, the rest cannot
    int refused = pc::log_file_append(fd, "z\n");
    // Limit and signal action hold for the whole process, so both are restored before the results,
    // kept in cut and refused, are checked.
    setrlimit(RLIMIT_FSIZE, &saved_limit);
    sigaction(SIGXFSZ, &saved, nullptr);
    pc::log_file_close(fd);
    EXPECT_EQ(cut, EFBIG);
    EXPECT_EQ(refused, EFBIG);
}
