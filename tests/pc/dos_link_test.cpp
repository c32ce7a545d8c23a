// The link rule of the DOS files (pc/dos_file.h) as one user sees it: his
// own links are followed, chains and loops as the kernel would, /proc's
// magic links too. Another user's link is refused; that takes a second
// user, in tests/e2e/hostile_dir_e2e_test.cpp.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "pc/dos_file.h"
#include "support/temp_dir.h"

namespace {

std::string read_all(int fd) {
    std::string text;
    char buffer[256];
    ssize_t got;
    while ((got = read(fd, buffer, sizeof buffer)) > 0)
        text.append(buffer, size_t(got));
    return text;
}

std::string open_and_read(const std::string& path) {
    int fd = pc::dos_open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return "errno " + std::to_string(errno);
    std::string text = read_all(fd);
    close(fd);
    return text;
}

}  // namespace

TEST(DosLink, OwnLinksAndChainsAreFollowed) {
    TempDir dir;
    dir.write("credits/QELDOS.DAT", "record");
    ASSERT_EQ(symlink("credits/QELDOS.DAT", dir.at("one").c_str()), 0);
    ASSERT_EQ(symlink("one", dir.at("two").c_str()), 0);
    ASSERT_EQ(symlink(dir.at("two").c_str(), dir.at("three").c_str()), 0);
    EXPECT_EQ(open_and_read(dir.at("one")), "record");
    EXPECT_EQ(open_and_read(dir.at("two")), "record");
    EXPECT_EQ(open_and_read(dir.at("three")), "record");
    FILE* f = pc::dos_fopen(dir.at("THREE"), "rb");  // the case rule, then the link rule
    ASSERT_NE(f, nullptr);
    std::fclose(f);
}

TEST(DosLink, DanglingLinksAndLoopsFailAsTheKernelSays) {
    TempDir dir;
    ASSERT_EQ(symlink("nowhere", dir.at("dangling").c_str()), 0);
    ASSERT_EQ(symlink("loop-b", dir.at("loop-a").c_str()), 0);
    ASSERT_EQ(symlink("loop-a", dir.at("loop-b").c_str()), 0);
    EXPECT_EQ(open_and_read(dir.at("dangling")), "errno " + std::to_string(ENOENT));
    EXPECT_EQ(open_and_read(dir.at("loop-a")), "errno " + std::to_string(ELOOP));
    // Created through an own dangling link, as open(2) with O_CREAT would.
    int fd = pc::dos_open(dir.at("dangling"), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    close(fd);
    EXPECT_EQ(dir.read("nowhere"), "");
}

// /proc/self/fd/N and /dev/fd/N name what the descriptor is, deleted or
// never named at all, and are followed as the kernel follows them.
TEST(DosLink, ProcMagicLinksAreTheKernels) {
    int fd = memfd_create("dos-link-test", 0);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "in memory", 9), 9);
    EXPECT_EQ(open_and_read("/proc/self/fd/" + std::to_string(fd)), "in memory");
    EXPECT_EQ(open_and_read("/dev/fd/" + std::to_string(fd)), "in memory");
    close(fd);
}

TEST(DosLink, ARefusedLinkHasItsOwnText) {
    EXPECT_EQ(pc::dos_error_text(ENOENT), std::strerror(ENOENT));
    // No system error has the number.
    EXPECT_NE(std::string(std::strerror(pc::DOS_LINK_REFUSED)).find("Unknown error"),
              std::string::npos);
}
