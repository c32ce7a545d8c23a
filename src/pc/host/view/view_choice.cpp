// Deciding whether the terminal the door was started on is the sysop's.
#include "pc/host/view/view_choice.h"

#include <sys/stat.h>
#include <unistd.h>

namespace pc::host {

namespace {

bool same_file(const struct stat& a, const struct stat& b) {
    if (S_ISCHR(a.st_mode) && S_ISCHR(b.st_mode)) return a.st_rdev == b.st_rdev;
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool stdio_is(const struct stat& line) {
    for (int fd : {STDIN_FILENO, STDOUT_FILENO}) {
        struct stat st;
        if (fstat(fd, &st) == 0 && same_file(st, line)) return true;
    }
    return false;
}

}  // namespace

bool view_choice_line_is_stdio(const LineChoice& line) {
    struct stat st;
    switch (line.kind) {
        case line_kind::stdio:
            return true;
        case line_kind::fd:
            return fstat(line.fd, &st) == 0 && stdio_is(st);
        case line_kind::device:
            return stat(line.path.c_str(), &st) == 0 && stdio_is(st);
        default:
            return false;
    }
}

bool view_choice_local(view_where where, const LineChoice& line) {
    if (where == view_where::none) return false;
    if (!isatty(STDOUT_FILENO)) return false;
    // The sysop's word covers a terminal the door cannot tell from his, but
    // never the caller's own line.
    return !view_choice_line_is_stdio(line);
}

}  // namespace pc::host
