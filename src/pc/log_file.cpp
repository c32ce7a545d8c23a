// Appending to a shared log file.
#include "pc/log_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace pc {

namespace {

// The sysop's own and the group's: callers' names are in it.
constexpr mode_t LOG_FILE_MODE = 0640;

}  // namespace

// Only a regular file is a log: a FIFO of that name would hold the door
// in open() until someone reads it, or in write() once it is full.
int log_file_open(std::string_view path) {
    std::string name(path);
    int fd = ::open(name.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK,
                    LOG_FILE_MODE);
    if (fd < 0) return -1;
    struct stat st = {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    ::fcntl(fd, F_SETFL, O_APPEND);
    return fd;
}

void log_file_append(int fd, std::string_view line) {
    if (fd < 0) return;
    // O_APPEND puts the whole write at the end at once; splitting it would
    // let another node's line in between.
    ssize_t written;
    do {
        written = ::write(fd, line.data(), line.size());
    } while (written < 0 && errno == EINTR);
}

void log_file_close(int fd) {
    if (fd >= 0) ::close(fd);
}

}  // namespace pc
