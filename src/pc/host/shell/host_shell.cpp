// The sysop's shell on the host.
//
// The shell gets a pty of its own, so it never touches the sysop's real
// terminal: its output is console input like the door's own, and the guard
// keeps it off the status bar. The pty has 80 columns and the rows of the
// text area that the sysop's terminal shows beside the bar (23 at 80x25,
// 22 at 80x24), following the terminal when it is resized; the console
// scrolls at the pty's last row meanwhile, so the shell's programs see the
// screen they drew. While it runs the
// door's code does not; the caller's bytes wait in the kernel and reach
// the ring at the door's first wait after it. A hang-up from the host ends the
// shell at once, so that the door can end the call; so does the attached
// sysop's going away (detached, or the connection lost), as a closing
// terminal hangs up what runs on it, and the door goes back to the call.
#include "pc/host/shell/host_shell.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "pc/ansi_console.h"
#include "pc/call_event.h"
#include "pc/host/machine/host_signals.h"
#include "pc/host/machine/host_wake.h"
#include "pc/host/shell/host_shell_text.h"
#include "pc/host/view/attach_server.h"
#include "pc/host/view/host_keys.h"
#include "pc/host/view/host_view.h"
#include "pc/keyboard.h"
#include "pc/screen.h"
#include "pc/video.h"

namespace pc::host {

namespace {

// The text area: the status bar keeps the bottom two of the PC's 25 rows.
constexpr unsigned short SHELL_ROWS = VIDEO_TEXT_ROWS;
constexpr unsigned short SHELL_COLS = SCREEN_COLS;
constexpr const char* SHELL_TERM = "pcansi";
constexpr const char* SHELL_FALLBACK = "/bin/sh";
constexpr int SHELL_EXEC_FAILED = 127;
constexpr int FIRST_OTHER_FD = 3;
// Where closing one at a time stops when the limit cannot be read.
constexpr int SHELL_FD_LIMIT_FALLBACK = 1024;

constexpr size_t SHELL_READ_SIZE = 4096;
// Keys the shell has not taken yet; past this the sysop's terminal waits.
constexpr size_t SHELL_KEYS_MAX = 4096;
// A UTF-8 sequence cut off by a read waits this long for its rest before
// its bytes are shown as they are.
constexpr int SHELL_SEQUENCE_WAIT_MS = 50;
// How long a hung-up shell has to go before it is killed.
constexpr int SHELL_HANGUP_GRACE_MS = 2000;
constexpr int SHELL_REAP_STEP_MS = 50;

// Everything the child needs, made before fork: between fork and exec the
// child of a threaded process may only make plain system calls.
struct ShellCommand {
    std::string path;
    std::string login_name;           // "-sh": a login shell
    std::string fallback_login_name;  // for /bin/sh, when the first cannot start
    std::vector<std::string> environment;
    std::vector<char*> envp;
    int fd_limit = SHELL_FD_LIMIT_FALLBACK;  // one past the highest descriptor
};

struct ShellChild {
    pid_t pid = -1;
    int master = -1;
    int pidfd = -1;                    // readable once the shell has ended; -1 on old kernels
    unsigned short rows = SHELL_ROWS;  // the pty's now
};

// The rows the sysop's terminal shows beside the bar: the local view's,
// else the attached one's; all of the text area when neither says.
unsigned short shell_rows() {
    int rows = view_text_rows();
    if (rows <= 0) rows = attach_view_text_rows();
    if (rows <= 0) return SHELL_ROWS;
    return (unsigned short)std::clamp(rows, 1, int(SHELL_ROWS));
}

std::string shell_login_name(const std::string& path) {
    size_t slash = path.rfind('/');
    return "-" + (slash == std::string::npos ? path : path.substr(slash + 1));
}

bool shell_is_replaced(const char* entry) {
    for (const char* name : {"TERM=", "COLUMNS=", "LINES="})
        if (std::strncmp(entry, name, std::strlen(name)) == 0) return true;
    return false;
}

// Filled in place: envp points into the strings beside it.
void shell_command(ShellCommand& command, unsigned short rows) {
    const char* shell = std::getenv("SHELL");
    command.path = shell != nullptr && *shell != '\0' ? shell : SHELL_FALLBACK;
    command.login_name = shell_login_name(command.path);
    command.fallback_login_name = shell_login_name(SHELL_FALLBACK);
    for (char** entry = environ; *entry != nullptr; ++entry)
        if (!shell_is_replaced(*entry)) command.environment.push_back(*entry);
    command.environment.push_back(std::string("TERM=") + SHELL_TERM);
    command.environment.push_back("COLUMNS=" + std::to_string(SHELL_COLS));
    command.environment.push_back("LINES=" + std::to_string(rows));
    for (std::string& entry : command.environment)
        command.envp.push_back(entry.data());
    command.envp.push_back(nullptr);
    long open_max = sysconf(_SC_OPEN_MAX);
    if (open_max > 0) command.fd_limit = int(std::min(open_max, long(INT_MAX)));
}

// Every descriptor but the standard three and the one that reports a
// failed exec: the caller's line and the door's own must not live on in
// what the sysop starts.
void shell_close_others(int keep, int limit) {
    bool closed = syscall(SYS_close_range, unsigned(keep + 1), UINT_MAX, 0U) == 0;
    if (closed && keep > FIRST_OTHER_FD)
        closed = syscall(SYS_close_range, unsigned(FIRST_OTHER_FD), unsigned(keep - 1), 0U) == 0;
    if (closed) return;
    // Kernels before 5.9 have no close_range: one at a time, then.
    for (int fd = FIRST_OTHER_FD; fd < limit; ++fd)
        if (fd != keep) close(fd);
}

[[noreturn]] void shell_exec(ShellCommand& command, int report) {
    // The door ignores SIGPIPE and SIGXFSZ and its thread may block
    // signals; the shell's pipelines expect none of that.
    signal(SIGPIPE, SIG_DFL);
    signal(SIGXFSZ, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    shell_close_others(report, command.fd_limit);

    char* argv[] = {command.login_name.data(), nullptr};
    execve(command.path.c_str(), argv, command.envp.data());
    char* fallback_argv[] = {command.fallback_login_name.data(), nullptr};
    execve(SHELL_FALLBACK, fallback_argv, command.envp.data());
    int error = errno;
    ssize_t written = write(report, &error, sizeof error);
    (void)written;
    _exit(SHELL_EXEC_FAILED);
}

int shell_status_of(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

// Waits for the child's end, whatever signals come meanwhile.
int shell_reap(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    return shell_status_of(status);
}

// True once the shell has ended within the time.
bool shell_ended_within(pid_t pid, int limit_ms) {
    for (int waited = 0; waited < limit_ms; waited += SHELL_REAP_STEP_MS) {
        siginfo_t info = {};
        if (waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid)
            return true;
        poll(nullptr, 0, SHELL_REAP_STEP_MS);
    }
    return false;
}

// Did the exec work? The report pipe closes on exec, or carries errno.
bool shell_started(int report) {
    int error = 0;
    ssize_t got;
    while ((got = read(report, &error, sizeof error)) < 0 && errno == EINTR) {
    }
    return got == 0;
}

bool shell_spawn(ShellChild& child) {
    ShellCommand command;
    shell_command(command, child.rows);
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) return false;
    winsize size = {child.rows, SHELL_COLS, 0, 0};
    child.pid = forkpty(&child.master, nullptr, nullptr, &size);
    if (child.pid == 0) {
        close(report[0]);
        shell_exec(command, report[1]);
    }
    close(report[1]);
    if (child.pid < 0) {
        close(report[0]);
        return false;
    }
    bool started = shell_started(report[0]);
    close(report[0]);
    if (!started) {
        shell_reap(child.pid);
        close(child.master);
        return false;
    }
    fcntl(child.master, F_SETFL, fcntl(child.master, F_GETFL) | O_NONBLOCK);
    child.pidfd = int(syscall(SYS_pidfd_open, child.pid, 0));
    return true;
}

// To the local view or the attached one; an attached view that is behind
// drops frames, the shell never waits for it.
void shell_show_screen() {
    view_refresh();
    attach_refresh();
}

// The sysop's terminal has another size: the pty follows (the kernel
// tells the shell's programs with SIGWINCH), and so does the console's
// last row.
void shell_follow_size(ShellChild& child) {
    unsigned short rows = shell_rows();
    if (rows == child.rows) return;
    child.rows = rows;
    video_set_text_rows(rows);
    winsize size = {rows, SHELL_COLS, 0, 0};
    ioctl(child.master, TIOCSWINSZ, &size);
    shell_show_screen();
}

// The shell's output onto the Screen. False once the pty has closed.
bool shell_show_output(int master, ShellText& text) {
    char buffer[SHELL_READ_SIZE];
    ssize_t got = read(master, buffer, sizeof buffer);
    if (got < 0 && (errno == EAGAIN || errno == EINTR)) return true;
    std::string shown;
    if (got <= 0)
        text.flush(shown);  // EOF, or EIO once the last holder of the pty is gone
    else
        text.feed(std::string_view(buffer, size_t(got)), shown);
    console_write(shown);
    shell_show_screen();
    return got > 0;
}

void shell_show_rest(int master, ShellText& text) {
    while (shell_show_output(master, text)) {
        pollfd out = {master, POLLIN, 0};
        if (poll(&out, 1, 0) <= 0) break;
    }
    std::string rest;
    text.flush(rest);
    console_write(rest);
    shell_show_screen();
}

// The view keeps the sysop's terminal in keypad mode, where the cursor
// keys send ESC O A; a pcansi program knows them only as ESC [ A and would
// take the O as a command. A key's sequence comes in one read, so three
// bytes typed one by one are left alone.
void shell_add_keys(std::string_view typed, std::string& keys) {
    size_t start = keys.size();
    keys.append(typed);
    for (size_t at = start; at + 2 < keys.size(); ++at) {
        bool cursor_key = keys[at] == '\x1b' && keys[at + 1] == 'O' &&
                          std::string_view("ABCDHF").find(keys[at + 2]) != std::string_view::npos;
        if (cursor_key) keys[at + 1] = '[';
    }
}

// The sysop's keys. False when the terminal has gone.
bool shell_take_keys(short revents, std::string& keys) {
    char buffer[SHELL_READ_SIZE];
    ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
    if (got > 0) {
        shell_add_keys(std::string_view(buffer, size_t(got)), keys);
        return true;
    }
    if (got < 0 && (errno == EAGAIN || errno == EINTR)) return (revents & (POLLHUP | POLLERR)) == 0;
    return false;
}

void shell_give_keys(int master, std::string& keys) {
    ssize_t sent = write(master, keys.data(), keys.size());
    if (sent > 0) keys.erase(0, size_t(sent));
}

// As a terminal's hang-up does: the shell and whatever it runs in front
// get SIGHUP, and what does not go in time is killed.
int shell_hang_up(const ShellChild& child) {
    pid_t front = tcgetpgrp(child.master);
    for (int sig : {SIGHUP, SIGCONT}) {
        kill(-child.pid, sig);
        if (front > 0 && front != child.pid) kill(-front, sig);
    }
    if (!shell_ended_within(child.pid, SHELL_HANGUP_GRACE_MS)) {
        kill(-child.pid, SIGKILL);
        if (front > 0 && front != child.pid) kill(-front, SIGKILL);
    }
    return shell_reap(child.pid);
}

enum class shell_end { exited, hang_up, sysop_gone };

std::string* shell_typed_ahead = nullptr;

void shell_take_typed_key(const Key& key) {
    host_keys_to_terminal(key, *shell_typed_ahead);
}

// Keys the sysop typed right behind F5 (a paste, a macro, F5 while a
// screen was written) are the shell's: those in the keyboard queue, then
// those curses has read or the terminal still holds. From here on the
// shell reads the terminal itself.
std::string shell_keys_typed_ahead() {
    std::string keys;
    Key key;
    while (kbd_take(key))
        host_keys_to_terminal(key, keys);
    shell_typed_ahead = &keys;
    view_set_key_sink(shell_take_typed_key);
    view_read_keys();
    view_set_key_sink(nullptr);
    shell_typed_ahead = nullptr;
    return keys;
}

// Moves bytes both ways until the shell is done or must be ended. An
// attached sysop (local false) who is gone has left nobody to type exit.
shell_end shell_relay(ShellChild& child, std::string& keys, bool local) {
    ShellText text;
    enum { MASTER, KEYS, WAKE, ENDED, ATTACH_LISTEN, ATTACH_KEYS, COUNT };
    for (;;) {
        if (host_hangup_pending()) return shell_end::hang_up;
        if (!local && !attach_connected()) return shell_end::sysop_gone;
        bool room = keys.size() < SHELL_KEYS_MAX;
        pollfd fds[COUNT] = {
            {child.master, short(POLLIN | (keys.empty() ? 0 : POLLOUT)), 0},
            {room ? view_input_fd() : -1, POLLIN, 0},
            {host_wake_fd(), POLLIN, 0},
            {child.pidfd, POLLIN, 0},
            {attach_listen_fd(), POLLIN, 0},
            {room ? attach_client_fd() : -1, POLLIN, 0},
        };
        int ready = poll(fds, COUNT, text.pending() ? SHELL_SEQUENCE_WAIT_MS : -1);
        if (ready < 0 && errno != EINTR) return shell_end::hang_up;
        if (ready == 0) shell_show_rest(child.master, text);  // the rest never came
        if (ready <= 0) continue;

        if (fds[WAKE].revents != 0) {
            host_wake_drain();
            shell_show_screen();  // the sysop's terminal may have a new size
            shell_follow_size(child);
        }
        if (fds[MASTER].revents & POLLOUT) shell_give_keys(child.master, keys);
        if (fds[MASTER].revents & (POLLIN | POLLHUP | POLLERR)) {
            if (!shell_show_output(child.master, text)) return shell_end::exited;
        }
        if (fds[KEYS].revents != 0 && !shell_take_keys(fds[KEYS].revents, keys))
            return shell_end::hang_up;  // nobody is left to type exit
        if (fds[ATTACH_LISTEN].revents != 0 || fds[ATTACH_KEYS].revents != 0) {
            bool had_view = attach_connected();
            attach_service();  // its keys arrive in `keys` through the sink
            if (!had_view && attach_connected()) shell_show_screen();
            shell_follow_size(child);  // an attached view says its size
        }
        if (fds[ENDED].revents != 0) {
            // A job left in the background may hold the pty open after
            // the shell is gone; the sysop is back in the door all the same.
            shell_show_rest(child.master, text);
            return shell_end::exited;
        }
    }
}

// The shell has closed the pty or ended; it may still be on its way out,
// and a hang-up from the host meanwhile is not kept waiting.
int shell_finish(const ShellChild& child) {
    if (host_hangup_pending()) return shell_hang_up(child);
    int status = 0;
    while (waitpid(child.pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
        if (host_hangup_pending()) return shell_hang_up(child);
    }
    return shell_status_of(status);
}

// An attached sysop's keys are PC keys; in the shell they are a terminal's.
struct ShellAttachedKeys {
    explicit ShellAttachedKeys(std::string& keys) {
        shell_typed_ahead = &keys;
        attach_set_key_sink(shell_take_typed_key);
    }
    ~ShellAttachedKeys() {
        attach_set_key_sink(nullptr);
        shell_typed_ahead = nullptr;
    }
};

}  // namespace

int host_shell_run() {
    // Without a terminal to type into, nobody could ever leave the shell;
    // an attached sysop who goes away hangs it up.
    bool local = view_active() && view_input_fd() >= 0;
    if (!local && !attach_connected()) return -1;
    view_refresh();  // the goodbye the door has just written
    std::string typed = shell_keys_typed_ahead();
    ShellChild child;
    child.rows = shell_rows();
    // The console's last row is the pty's before the shell writes a byte.
    video_set_text_rows(child.rows);
    if (!shell_spawn(child)) {
        video_set_text_rows(VIDEO_TEXT_ROWS);
        return -1;
    }
    // Tab stops, colours and the like that the shell's programs set are
    // theirs; the door's screens go on with the console as it was.
    console_save_state();
    // F5 may come while a screen is written with the cursor hidden; the
    // sysop types into the shell with it shown, as on a fresh console.
    Screen& shown = screen();
    uint8_t cursor_start = shown.cursor_start, cursor_end = shown.cursor_end;
    video_set_cursor_shape(CURSOR_NORMAL_START, CURSOR_NORMAL_END);
    shell_end end;
    {
        ShellAttachedKeys attached(typed);
        end = shell_relay(child, typed, local);
    }
    int status = end == shell_end::exited ? shell_finish(child) : shell_hang_up(child);
    if (end == shell_end::sysop_gone)
        call_event("shell hung up: the attached sysop went away, back to the call");
    console_restore_state();
    video_set_text_rows(VIDEO_TEXT_ROWS);
    video_set_cursor_shape(cursor_start, cursor_end);
    if (child.pidfd >= 0) close(child.pidfd);
    close(child.master);
    return status;
}

}  // namespace pc::host
