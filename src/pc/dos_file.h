// The DOS file rules the door relies on, in one place: a path is a
// directory, one '/' and a name; a part of a path that is not found
// exactly is looked up again without regard to case in its directory; a file that exists but
// cannot be opened counts as present. A symbolic link as the last part of
// a path is followed only when its owner is the door's own user or the
// owner of the directory that holds it (the rule the kernel's
// protected_symlinks applies in sticky directories, here whatever the
// machine's setting): in a directory that others may write, somebody
// else's link could otherwise make the door, run as root, read and write
// any file on the machine. A link that fails the rule is a file that
// cannot be opened.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <string>
#include <string_view>

namespace pc {

// The names are the same without regard to case.
bool dos_same_name(std::string_view a, std::string_view b);
// "dir/name"; an empty directory gives the name alone.
std::string dos_join(std::string_view dir, std::string_view name);
// The path as it is on disk: each part as written when it exists, else
// the first entry of its directory that matches without regard to case;
// from a part found neither way on, the path as written. Backslashes
// count as separators.
std::string dos_resolve(std::string_view path);
// errno after an open that met a link the rule does not follow; no
// system error has this number.
constexpr int DOS_LINK_REFUSED = 0x4c4e4b;
// open(2) of the path as written (no case rule), under the link rule: -1
// with errno DOS_LINK_REFUSED for a link that is not followed. A link to
// a link is judged again in the directory that holds the second.
int dos_open(const std::string& path, int flags, mode_t mode = 0);
// strerror(error), or for DOS_LINK_REFUSED why the last link refused was
// not followed: whose it is and whose it would have had to be.
std::string dos_error_text(int error);
// fopen on the resolved path; for reading, only a regular file opens.
FILE* dos_fopen(std::string_view path, const char* mode);
// 1 when the name is not there at all, 0 when it is (even when it cannot
// be opened, like a directory or a file without read access).
int dos_file_missing(std::string_view path);
// An open that failed with this errno means the name is not there, as
// dos_file_missing counts it.
bool dos_missing_error(int error);

// A file read whole in one look: what dos_file_missing and dos_fopen for
// reading would each have said of it, for the price of one open.
struct DosFileRead {
    // 0 when bytes hold the file (its first `max` bytes), else the errno.
    int error = 0;
    // The name is not there at all (dos_file_missing would say 1).
    bool missing = false;
    std::string bytes;
};
// The file at the path (DOS rules, link rule), read as dos_fopen would
// open it for reading: only a regular file, a read that fails half way
// is an error.
DosFileRead dos_read_file(std::string_view path, size_t max);

}  // namespace pc
