// A log file that many processes share: opened for appending, and every
// line given to it in one write, so that the lines of doors on different
// nodes never mix.
#pragma once

#include <string_view>

namespace pc {

// The descriptor, or -1 with errno set.
int log_file_open(std::string_view path);
// One line, in one write; a failing write is not retried.
void log_file_append(int fd, std::string_view line);
void log_file_close(int fd);

}  // namespace pc
