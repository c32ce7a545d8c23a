// A log file that many processes share: opened for appending, and every
// line given to it in one write, so that the lines of doors on different
// nodes never mix.
#pragma once

#include <string_view>

namespace pc {

// The descriptor, or -1 with errno set.
int log_file_open(std::string_view path);
// One line, in one write; a failing write is not retried. 0 when the
// whole line went in, else why not as an errno (a file at the host's size
// limit is EFBIG, a full disk ENOSPC).
int log_file_append(int fd, std::string_view line);
void log_file_close(int fd);

// The line a door killed by a signal still writes, made in advance: fd the
// log, head what follows the date and time ("node 3 pid 42: "), offset
// the local time's seconds east of UTC. Armed again whenever head or the
// offset may have changed; disarmed (fd -1) once the log has its end.
void log_file_arm_crash(int fd, std::string_view head, long utc_offset);
// From a signal handler: "YYYY-MM-DD HH:MM:SS " head "end: killed by
// signal N", in one write, with plain arithmetic only (no allocation, no
// locale, no lock); nothing when disarmed. The time is the moment of the
// signal, in the offset last armed.
void log_file_write_crash(int signal_number);
// The crash line for a given moment, into out (CRASH_LINE_MAX bytes); its
// length (tests, and the signal path itself).
constexpr size_t CRASH_LINE_MAX = 160;
size_t log_file_crash_line(char* out, long unix_seconds, int signal_number);

}  // namespace pc
