// Appending to a shared log file.
#include "pc/log_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "pc/dos_file.h"

namespace pc {

namespace {

// The sysop's own and the group's: callers' names are in it.
constexpr mode_t LOG_FILE_MODE = 0640;

// The crash line's parts made in advance. The head holds a node and a
// process id; 64 bytes are plenty.
constexpr size_t CRASH_HEAD_MAX = 64;
constexpr char CRASH_TEXT[] = "end: killed by signal ";
static_assert(CRASH_LINE_MAX >= sizeof "YYYY-MM-DD HH:MM:SS " + CRASH_HEAD_MAX + sizeof CRASH_TEXT +
                                    sizeof "2147483647\n");

// Read by the signal handler: written only while it cannot run on them
// mid-way in a way that matters (a torn head is still one line).
volatile int crash_fd = -1;
char crash_head[CRASH_HEAD_MAX];
volatile size_t crash_head_size = 0;
volatile long crash_utc_offset = 0;

// Digits of value, at least width of them, at out; the end.
char* crash_digits(char* out, unsigned long value, int width) {
    char reversed[20];
    int count = 0;
    do {
        reversed[count++] = char('0' + value % 10);
        value /= 10;
    } while (value != 0 && count < int(sizeof reversed));
    while (count < width)
        reversed[count++] = '0';
    while (count > 0)
        *out++ = reversed[--count];
    return out;
}

// The calendar date of a day counted from 1970-01-01 (H. Hinnant's
// civil_from_days), without the C library.
void crash_civil(long days, long& year, unsigned& month, unsigned& day) {
    days += 719468;
    long era = (days >= 0 ? days : days - 146096) / 146097;
    unsigned day_of_era = unsigned(days - era * 146097);
    unsigned year_of_era =
        (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    year = long(year_of_era) + era * 400;
    unsigned day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    unsigned shifted_month = (5 * day_of_year + 2) / 153;
    day = day_of_year - (153 * shifted_month + 2) / 5 + 1;
    month = shifted_month < 10 ? shifted_month + 3 : shifted_month - 9;
    if (month <= 2) ++year;
}

}  // namespace

// Only a regular file is a log: a FIFO of that name would hold the door
// in open() until someone reads it, or in write() once it is full.
int log_file_open(std::string_view path) {
    std::string name(path);
    // The link rule of the DOS files: a log in a directory others may
    // write must not become a way to append to any file.
    int fd = dos_open(name, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK,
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

int log_file_append(int fd, std::string_view line) {
    if (fd < 0) return EBADF;
    // O_APPEND puts the whole write at the end at once; splitting it would
    // let another node's line in between.
    ssize_t written;
    do {
        written = ::write(fd, line.data(), line.size());
    } while (written < 0 && errno == EINTR);
    if (written < 0) return errno;
    if (size_t(written) == line.size()) return 0;
    // Cut short by the size limit or the disk: the rest only says why.
    line.remove_prefix(size_t(written));
    if (::write(fd, line.data(), line.size()) < 0) return errno;
    return EIO;
}

void log_file_close(int fd) {
    if (fd >= 0) ::close(fd);
}

void log_file_arm_crash(int fd, std::string_view head, long utc_offset) {
    crash_fd = -1;  // a signal meanwhile writes nothing rather than half a head
    size_t size = head.size() < CRASH_HEAD_MAX ? head.size() : CRASH_HEAD_MAX;
    for (size_t i = 0; i < size; ++i)
        crash_head[i] = head[i];
    crash_head_size = size;
    crash_utc_offset = utc_offset;
    crash_fd = fd;
}

size_t log_file_crash_line(char* line, long unix_seconds, int signal_number) {
    long local = unix_seconds + crash_utc_offset;
    long days = local >= 0 ? local / 86400 : (local - 86399) / 86400;
    long second_of_day = local - days * 86400;
    long year = 0;
    unsigned month = 0, day = 0;
    crash_civil(days, year, month, day);
    char* out = crash_digits(line, (unsigned long)(year < 0 ? 0 : year), 4);
    *out++ = '-';
    out = crash_digits(out, month, 2);
    *out++ = '-';
    out = crash_digits(out, day, 2);
    *out++ = ' ';
    out = crash_digits(out, (unsigned long)(second_of_day / 3600), 2);
    *out++ = ':';
    out = crash_digits(out, (unsigned long)(second_of_day / 60 % 60), 2);
    *out++ = ':';
    out = crash_digits(out, (unsigned long)(second_of_day % 60), 2);
    *out++ = ' ';
    for (size_t i = 0; i < crash_head_size; ++i)
        *out++ = crash_head[i];
    for (const char* c = CRASH_TEXT; *c != '\0'; ++c)
        *out++ = *c;
    out = crash_digits(out, (unsigned long)(signal_number < 0 ? 0 : signal_number), 1);
    *out++ = '\n';
    return size_t(out - line);
}

void log_file_write_crash(int signal_number) {
    int fd = crash_fd;
    if (fd < 0) return;
    timespec now = {};
    clock_gettime(CLOCK_REALTIME, &now);
    char line[CRASH_LINE_MAX];
    size_t size = log_file_crash_line(line, long(now.tv_sec), signal_number);
    ssize_t written = ::write(fd, line, size);
    (void)written;
}

}  // namespace pc
