// Routing the diagnostics: standard error when it is the sysop's, the
// system log when it is the caller's, closed, or disowned by --view=none.
#include "pc/host/machine/host_diagnostics.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

namespace pc::host {

namespace {

constexpr char SYSTEM_LOG_IDENT[] = "tavmer";

bool to_system_log = false;
bool view_disowned = false;
bool system_log_open = false;
// The files the caller's line is, as fstat sees them.
std::vector<struct stat> line_files;
// Standard output and error as the door found them: one closed then may
// since have been given to a descriptor of the door's own (the wake-up,
// the call log, the caller's socket), which must not get the texts.
bool stdout_closed_at_start = false;
bool stderr_closed_at_start = false;

// A pty or tty is one device however it was opened; anything else (a
// socket, a pipe, a file) one inode.
bool same_file(const struct stat& a, const struct stat& b) {
    if (S_ISCHR(a.st_mode) && S_ISCHR(b.st_mode)) return a.st_rdev == b.st_rdev;
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool fd_closed(int fd) {
    return fcntl(fd, F_GETFD) < 0 && errno == EBADF;
}

void note_line_fd(int fd) {
    struct stat st;
    if (fd >= 0 && fstat(fd, &st) == 0) line_files.push_back(st);
}

bool is_line_file(int fd) {
    struct stat st;
    if (fstat(fd, &st) != 0) return false;
    for (const struct stat& line : line_files)
        if (same_file(st, line)) return true;
    return false;
}

void decide() {
    to_system_log = view_disowned || stderr_closed_at_start || is_line_file(STDERR_FILENO);
}

bool closed_at_start(int fd) {
    if (fd == STDOUT_FILENO) return stdout_closed_at_start;
    if (fd == STDERR_FILENO) return stderr_closed_at_start;
    return fd_closed(fd);
}

int priority_of(pc::severity level) {
    switch (level) {
        case pc::severity::error:
            return LOG_ERR;
        case pc::severity::warning:
            return LOG_WARNING;
        case pc::severity::notice:
            return LOG_NOTICE;
    }
    return LOG_ERR;
}

// Paths and names in a diagnostic come from files the sysop may not have
// written himself: no control byte of theirs reaches the log's reader.
std::string printable(std::string_view line) {
    std::string out(line);
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    return out;
}

// Everything to stderr, retrying when interrupted; a full or broken one
// loses the rest, as fprintf would.
void write_stderr_all(std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t sent = write(STDERR_FILENO, bytes.data(), bytes.size());
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) return;
        bytes.remove_prefix(size_t(sent));
    }
}

}  // namespace

void host_diagnostics_setup(const LineChoice& line, bool view_none) {
    view_disowned = view_none;
    stdout_closed_at_start = fd_closed(STDOUT_FILENO);
    stderr_closed_at_start = fd_closed(STDERR_FILENO);
    line_files.clear();
    struct stat st;
    switch (line.kind) {
        case line_kind::stdio:
            note_line_fd(STDIN_FILENO);
            note_line_fd(STDOUT_FILENO);
            break;
        case line_kind::fd:
            note_line_fd(line.fd);
            break;
        case line_kind::device:
            if (stat(line.path.c_str(), &st) == 0) line_files.push_back(st);
            break;
        default:
            break;
    }
    decide();
}

void host_diagnostics_line_opened(int in_fd, int out_fd) {
    note_line_fd(in_fd);
    note_line_fd(out_fd);
    // Once the system log's, always: a text must not go to both places.
    if (!to_system_log) decide();
}

bool host_diagnostics_to_system_log() {
    return to_system_log;
}

bool host_diagnostics_not_the_sysops(int fd) {
    if (view_disowned || closed_at_start(fd) || is_line_file(fd)) return true;
    return fd == STDERR_FILENO && to_system_log;
}

void host_diagnostic(pc::severity level, std::string_view text) {
    if (to_system_log)
        host_diagnostics_system_log(level, text);
    else
        write_stderr_all(text);
}

void host_diagnostics_system_log(pc::severity level, std::string_view text) {
    if (!system_log_open) {
        openlog(SYSTEM_LOG_IDENT, LOG_PID, LOG_USER);
        system_log_open = true;
    }
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = pc::diagnostic_bare(text.substr(0, end));
        if (!line.empty()) syslog(priority_of(level), "%s", printable(line).c_str());
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
}

bool host_diagnostics_usage_unseen(bool view_none_said) {
    if (view_none_said || fd_closed(STDERR_FILENO)) return true;
    if (isatty(STDERR_FILENO)) return false;
    struct stat err;
    struct stat in;
    if (fstat(STDERR_FILENO, &err) != 0) return true;
    if (S_ISSOCK(err.st_mode)) return true;
    return !isatty(STDIN_FILENO) && fstat(STDIN_FILENO, &in) == 0 && same_file(err, in);
}

}  // namespace pc::host
