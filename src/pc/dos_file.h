// The DOS file rules the door relies on, in one place: a path is a
// directory, one '/' and a name; a part of a path that is not found
// exactly is looked up again without regard to case in its directory; a file that exists but
// cannot be opened counts as present.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace pc {

// "dir/name"; an empty directory gives the name alone.
std::string dos_join(std::string_view dir, std::string_view name);
// The path as it is on disk: each part as written when it exists, else
// the first entry of its directory that matches without regard to case;
// from a part found neither way on, the path as written. Backslashes
// count as separators.
std::string dos_resolve(std::string_view path);
// fopen on the resolved path; for reading, only a regular file opens.
FILE* dos_fopen(std::string_view path, const char* mode);
// 1 when the name is not there at all, 0 when it is (even when it cannot
// be opened, like a directory or a file without read access).
int dos_file_missing(std::string_view path);

}  // namespace pc
