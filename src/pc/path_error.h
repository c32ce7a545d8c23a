// The one line for the host's log when a file the door needs fails it:
// what the file is for, the path as it was looked up (made absolute, so a
// door started in / says where it looked) and the system's reason. The
// caller's and the local texts stay as they always were.
#pragma once

#include <string>
#include <string_view>

namespace pc {

// The path after the DOS rules, with the current directory in front of a
// relative one.
std::string path_absolute(std::string_view path);
// The text of the line, ending in a line feed.
std::string path_error_text(std::string_view what, std::string_view path, int error);
// Tells it as a diagnostic (pc/diagnostic.h).
void path_error(std::string_view what, std::string_view path, int error);

}  // namespace pc
