// The Linux machine. Its idle() sleeps in poll() until a caller's byte, a
// sysop's key, a signal, or the next thing due (a timer tick, a pause's
// end, a second a prompt's watches said), so a waiting door costs nothing.
#include "pc/host/machine/host_machine.h"

#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "pc/dos_file.h"
#include "pc/exit_codes.h"
#include "pc/host/line/busy_answer.h"
#include "pc/host/line/fd_line.h"
#include "pc/host/line/line_peer.h"
#include "pc/host/line/line_terminal.h"
#include "pc/host/line/listen_line.h"
#include "pc/host/line/serial_line.h"
#include "pc/host/machine/host_diagnostics.h"
#include "pc/host/machine/host_signals.h"
#include "pc/host/machine/host_wake.h"
#include "pc/host/shell/host_shell.h"
#include "pc/host/view/attach_server.h"
#include "pc/host/view/host_view.h"
#include "pc/host/view/node_registry.h"
#include "pc/idle_deadline.h"
#include "pc/keyboard.h"
#include "pc/path_error.h"
#include "pc/poll_pacer.h"

namespace pc::host {

namespace {

// The PC's timer chip runs at 1193180 Hz and the BIOS counts every 65536th.
constexpr uint64_t TIMER_HZ = 1193180;
constexpr uint64_t TIMER_DIVISOR = 65536;
constexpr uint64_t NS_PER_SECOND = 1000000000;
// A paste's next piece comes within this long of the last (milliseconds).
constexpr int KEYS_BURST_GRACE_MS = 5;
// While the door is busy the view is redrawn this often, not at every poll.
constexpr uint64_t VIEW_REFRESH_NS = 30000000;
// A screen file polls for keys at every byte. The clock is read as the
// pacer says (microseconds apart while the door writes) and the sysop's
// terminal at most once a millisecond, so a local key still counts within
// a millisecond and a byte costs no system call.
constexpr uint64_t KEY_READ_NS = 1000000;
// A wait for a calendar second wakes this long after it begins, so that
// the coarse clock behind time() reads the new second too.
constexpr uint64_t IDLE_SECOND_SLACK_NS = 5000000;
constexpr int SERIAL_PORT_COUNT = 4;

// The door's polls, shared with the line's wait.
pc::PollPacer poll_pacer;

// A wait has passed time that no poll counted: every poll is due again.
void polls_all_due() {
    poll_pacer.restart();
    pc::machine().skip_polls(0);
}

using wide = unsigned __int128;  // a day of nanoseconds times 1193180 needs more than 64 bits

uint64_t ticks_at(uint64_t ns) {
    return uint64_t(wide(ns) * TIMER_HZ / (wide(TIMER_DIVISOR) * NS_PER_SECOND));
}

// The first nanosecond at which the tick count reads tick.
uint64_t tick_begins(uint64_t tick) {
    return uint64_t((wide(tick) * TIMER_DIVISOR * NS_PER_SECOND + TIMER_HZ - 1) / TIMER_HZ);
}

// Writes everything, waiting when the descriptor is full (it may be the
// caller's non-blocking stdio line); gives up on a real error.
void write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t sent = write(fd, bytes.data(), bytes.size());
        if (sent > 0) {
            bytes.remove_prefix(size_t(sent));
        } else if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd out = {fd, POLLOUT, 0};
            if (::poll(&out, 1, 1000) == 0) return;  // nobody reads it
        } else if (sent < 0 && errno != EINTR) {
            return;
        }
    }
}

// Whether the host passed the caller's descriptors is seen before the
// machine opens any of its own, which would take the lowest free numbers.
bool line_fds_inherited(const LineChoice& line) {
    auto is_open = [](int fd) { return fcntl(fd, F_GETFD) >= 0; };
    switch (line.kind) {
        case line_kind::stdio:
            return is_open(STDIN_FILENO) && is_open(STDOUT_FILENO);
        case line_kind::fd:
            return is_open(line.fd);
        default:
            return true;
    }
}

// Descriptors below this are seen at the start; a higher handle is looked
// at when it is named (the machine never opens that many of its own).
constexpr int FDS_SEEN_AT_START = 1024;
// Room for the names of a few hundred descriptors a read: a door is
// started with a handful.
constexpr size_t FD_LIST_READ_SIZE = 4096;

// The descriptor a directory entry of /proc/self/fd names; -1 for "." and
// "..", and for one past those seen at the start.
int fd_of_name(const char* name) {
    int fd = 0;
    if (*name == '\0') return -1;
    for (; *name != '\0'; ++name) {
        if (*name < '0' || *name > '9') return -1;
        fd = fd * 10 + (*name - '0');
        // Past the numbers seen at the start: looked at when named.
        if (fd >= FDS_SEEN_AT_START) return -1;
    }
    return fd;
}

// The kernel's list of this process's descriptors: a few system calls
// where asking after each possible number one by one takes a thousand.
// False where there is no /proc to read.
bool fds_listed(std::vector<bool>& open) {
    int dir = ::open("/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return false;
    alignas(dirent64) char buffer[FD_LIST_READ_SIZE];
    ssize_t got = 0;
    while ((got = getdents64(dir, buffer, sizeof buffer)) > 0) {
        for (ssize_t at = 0; at < got;) {
            const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
            int fd = fd_of_name(entry->d_name);
            // The list's own descriptor was not open at the start.
            if (fd >= 0 && fd != dir) open[size_t(fd)] = true;
            at += entry->d_reclen;
        }
    }
    close(dir);
    return got == 0;
}

std::vector<bool> fds_open_now() {
    std::vector<bool> open(FDS_SEEN_AT_START);
    if (fds_listed(open)) return open;
    open.assign(FDS_SEEN_AT_START, false);
    for (int fd = 0; fd < FDS_SEEN_AT_START; ++fd)
        open[size_t(fd)] = fcntl(fd, F_GETFD) >= 0;
    return open;
}

// What the attached sysop is told of the call's end, from what the door
// ends with: the exit codes the BBS tests.
std::string exit_reason(int code) {
    switch (code) {
        case 0:
            return "the caller went back to the BBS";
        case EXIT_LOST_CARRIER:
            return host_hangup_pending() ? "the host hung up on the door"
                                         : "the caller's carrier was lost";
        case 1:
            return "the door could not start";
        default:
            return "the door ended on an error";
    }
}

}  // namespace

HostMachine::HostMachine(LineChoice line)
    : line_choice_(std::move(line)),
      line_fds_inherited_(line_fds_inherited(line_choice_)),
      fds_at_start_(fds_open_now()) {
    clock_gettime(CLOCK_MONOTONIC, &start_);
    // Without a wake-up idle() still answers, one tick late.
    host_wake_init();
    fd_line_on_wait([] {
        polls_all_due();
        view_refresh();
        attach_refresh();
    });
    // The port is bound and told now, while standard error is still the
    // sysop's own and no view is up to be torn by it.
    if (line_choice_.kind == line_kind::listen) {
        listener_fd_ = line_listen(line_choice_.host, line_choice_.port, listen_announcement_);
        if (listener_fd_ < 0) listener_errno_ = errno;
    }
}

uint64_t HostMachine::nanoseconds_since_start() const {
    timespec now = {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    int64_t seconds = int64_t(now.tv_sec) - int64_t(start_.tv_sec);
    int64_t nanoseconds = int64_t(now.tv_nsec) - int64_t(start_.tv_nsec);
    return uint64_t(seconds * int64_t(NS_PER_SECOND) + nanoseconds);
}

int32_t HostMachine::calendar_time() {
    return int32_t(time(nullptr));
}

std::string HostMachine::time_of_day() {
    time_t now = time(nullptr);
    tm local = {};
    localtime_r(&now, &local);
    char text[sizeof "HH:MM:SS"];
    strftime(text, sizeof text, "%H:%M:%S", &local);
    return text;
}

uint32_t HostMachine::tick_count() {
    return uint32_t(ticks_at(nanoseconds_since_start()));
}

int64_t HostMachine::monotonic_ms() {
    return int64_t(nanoseconds_since_start() / 1000000);
}

void HostMachine::set_hangup_hook(void (*hook)()) {
    hangup_hook_ = hook;
}

// The host has told us the caller is gone, or the line has found it so
// itself (end of file, a hang-up, a reset, DCD down): the door's hook ends
// the call as for a lost carrier. Once is enough; the hook does not come
// back.
void HostMachine::check_hangup() {
    if (hangup_handled_ || hangup_hook_ == nullptr) return;
    if (!host_hangup_pending() && !line_dropped()) return;
    hangup_handled_ = true;
    hangup_hook_();
}

// A timed pause (a goodbye already under way) is left to finish; the
// door's next transfer finds the carrier gone anyway.
bool HostMachine::line_dropped() {
    return line_ && !pc::pausing() && !line_->carrier();
}

void HostMachine::flush_line() {
    if (line_) line_->flush();
}

void HostMachine::idle() {
    polls_all_due();
    check_hangup();
    flush_line();
    // The door took input and more waits: no sleep until it has had it.
    if (pc::input_take_more_waiting()) {
        poll();
        return;
    }
    uint64_t now = nanoseconds_since_start();
    refresh_views(now);
    give_back_start_up_memory();
    int timeout_ms = idle_timeout_ms(idle_wait_ns(now, idle_deadline_take()));
    pollfd watches[IDLE_WATCHES];
    idle_watch_all(watches);
    if (::poll(watches, IDLE_WATCHES, timeout_ms) > 0) idle_found(watches);
    check_hangup();
}

// A negative descriptor (no view, no line) is skipped by poll. With the
// keyboard queue full the terminal's keys wait there; its descriptor is
// not watched, or a waiting door would spin on it. An attached view
// behind by a frame is watched for room as well.
void HostMachine::idle_watch_all(pollfd* watches) const {
    bool room = !kbd_queue_full();
    bool view_behind = attach_frame_waiting();
    short attached_events = short((room ? POLLIN : 0) | (view_behind ? POLLOUT : 0));
    watches[WATCH_WAKE] = {host_wake_fd(), POLLIN, 0};
    watches[WATCH_VIEW_KEYS] = {room ? view_input_fd() : -1, POLLIN, 0};
    watches[WATCH_ATTACH_LISTEN] = {attach_listen_fd(), POLLIN, 0};
    watches[WATCH_ATTACHED] = {attached_events != 0 ? attach_client_fd() : -1, attached_events, 0};
    watches[WATCH_LINE_IN] = watches[WATCH_LINE_OUT] = {-1, 0, 0};
    if (line_) line_->receive_watch(watches[WATCH_LINE_IN], watches[WATCH_LINE_OUT]);
}

// What the wait woke for: the caller's bytes first, so that the ring holds
// them when the door looks.
void HostMachine::idle_found(const pollfd* watches) {
    if (line_) line_->receive_found(watches[WATCH_LINE_IN], watches[WATCH_LINE_OUT]);
    if (watches[WATCH_VIEW_KEYS].revents != 0) view_read_keys();
    if (watches[WATCH_ATTACH_LISTEN].revents != 0 || watches[WATCH_ATTACHED].revents != 0)
        attach_service();
    if (watches[WATCH_WAKE].revents != 0) host_wake_drain();
}

// Start-up reads files and directories (the registry of running doors
// grows with the nodes) through buffers it frees again, but freed heap
// stays with the process. Before the door first sleeps, the pages nothing
// holds any more go back to the system: on a host with many nodes each
// waiting door would keep them for the whole call.
void HostMachine::give_back_start_up_memory() {
    if (start_up_memory_given_back_) return;
    start_up_memory_given_back_ = true;
    malloc_trim(0);
}

// Until the next tick, the end of a pause, or when the waits said a second
// of the calendar is the soonest thing due, until just past it
// (IDLE_LONGEST_MS later at most); a millisecond said that comes sooner
// cuts any of them short.
uint64_t HostMachine::idle_wait_ns(uint64_t now, const IdleDeadline& deadline) const {
    uint64_t wait = idle_wait_tick_or_second_ns(now, deadline);
    if (deadline.ms < 0) return wait;
    uint64_t at = uint64_t(deadline.ms) * 1000000;
    return at <= now ? 0 : std::min(wait, at - now);
}

uint64_t HostMachine::idle_wait_tick_or_second_ns(uint64_t now,
                                                  const IdleDeadline& deadline) const {
    uint64_t tick = ticks_at(now);
    uint64_t to_tick = tick_begins(tick + 1) - now;
    if (deadline.next_tick) return to_tick;
    if (deadline.pause) return idle_wait_pause_ns(now, tick, deadline.pause_end);
    timespec real = {};
    clock_gettime(CLOCK_REALTIME, &real);
    int64_t to_second = (int64_t(deadline.second) - int64_t(real.tv_sec)) * int64_t(NS_PER_SECOND) -
                        int64_t(real.tv_nsec) + int64_t(IDLE_SECOND_SLACK_NS);
    if (to_second <= 0) return to_tick;
    return std::min(uint64_t(to_second), uint64_t(IDLE_LONGEST_MS) * 1000000);
}

// The pause's end is a 32-bit tick count, as tick_count() reads; one that
// has come already is no wait at all.
uint64_t HostMachine::idle_wait_pause_ns(uint64_t now, uint64_t tick, uint32_t end) {
    int32_t ticks_left = int32_t(end - uint32_t(tick));
    if (ticks_left <= 0) return 0;
    uint64_t wait = tick_begins(tick + uint64_t(ticks_left)) - now;
    return std::min(wait, uint64_t(IDLE_LONGEST_MS) * 1000000);
}

// poll() counts whole milliseconds: a wait is rounded up, so that it never
// ends before what it waits for. (An outside clock that runs the door
// faster for a test scales a poll's milliseconds, whatever their number.)
int HostMachine::idle_timeout_ms(uint64_t wait_ns) {
    return int((wait_ns + 999999) / 1000000);
}

void HostMachine::poll() {
    check_hangup();
    // Without a view there is nothing but the hang-up to look for, and a
    // screen's every send tests the line for it anyway: the polls in
    // between need not come here, so a screen may go in runs.
    if (!view_active() && !attach_serving()) {
        skip_polls(pc::POLL_STRIDE_MAX - 1);
        return;
    }
    uint64_t now = nanoseconds_since_start();
    poll_pacer.clock_read(now);
    skip_polls(poll_pacer.stride() - 1);
    if (view_active() && now - last_key_read_ns_ >= KEY_READ_NS) {
        view_read_keys();
        last_key_read_ns_ = now;
    }
    if (now - last_refresh_ns_ < VIEW_REFRESH_NS) return;
    // The attached sysop's socket is looked at as often as the views are
    // drawn, not at every line end of a screen.
    attach_service();
    refresh_views(now);
}

// A burst of the sysop's keys (a paste in chat) goes on while one waits:
// the terminal and the attached view's socket are read now, not at the
// pace of the per-byte polls, which would end the burst at the queue's 64.
// A paste reaches the door in pieces (the terminal's reads, the attached
// view's messages a key each): with none waiting, the burst is over only
// when no more comes within a moment.
void HostMachine::poll_keys() {
    check_hangup();
    read_sysop_keys();
    if (!kbd_queue_empty()) return;
    pollfd more[2] = {{view_active() ? view_input_fd() : -1, POLLIN, 0},
                      {attach_client_fd(), POLLIN, 0}};
    if (more[0].fd < 0 && more[1].fd < 0) return;
    if (::poll(more, 2, KEYS_BURST_GRACE_MS) > 0) read_sysop_keys();
}

void HostMachine::read_sysop_keys() {
    if (view_active()) {
        view_read_keys();
        last_key_read_ns_ = nanoseconds_since_start();
    }
    attach_service();
}

// The local view, or the attached one: the same frames either way.
void HostMachine::refresh_views(uint64_t now) {
    if (view_active()) view_refresh();
    attach_refresh();
    last_refresh_ns_ = now;
}

// A door with a view of its own keeps it to itself; one without serves it
// in the drop directory for tavmer --attach.
void HostMachine::node_started(std::string_view drop_dir) {
    if (view_active()) return;
    std::string error;
    if (!attach_serve(std::string(drop_dir), error)) {
        pc::diagnostic(pc::severity::warning, "tavmer: no attachable view: " + error + "\n");
        return;
    }
    // The view is served: the door is listed beside its socket.
    node_socket_ = pc::path_absolute(pc::dos_join(drop_dir, ATTACH_SOCKET_NAME));
    node_register_or_update();
}

void HostMachine::node_call(const pc::NodeCall& call) {
    node_call_ = call;
    if (!node_socket_.empty()) node_register_or_update();
}

void HostMachine::node_register_or_update() {
    NodeEntry entry;
    entry.pid = getpid();
    entry.node = node_call_.node;
    entry.caller = node_call_.caller;
    entry.line = line_name();
    entry.since = node_call_.since;
    entry.allowance = node_call_.allowance;
    entry.socket = node_socket_;
    if (node_registered_) {
        node_registry_update(entry);
        return;
    }
    std::string error;
    node_registered_ = node_registry_register(entry, error);
    if (!node_registered_)
        pc::diagnostic(pc::severity::notice,
                       "tavmer: not in tavmer --nodes (attach by path): " + error + "\n");
}

Line* HostMachine::open_line(int port_index) {
    if (line_opened_) return line_.get();
    line_opened_ = true;
    port_index_ = port_index;
    errno = 0;
    switch (line_choice_.kind) {
        case line_kind::serial_port:
            if (port_index >= 0 && port_index < SERIAL_PORT_COUNT) {
                line_ = line_open_serial("/dev/ttyS" + std::to_string(port_index));
            }
            break;
        case line_kind::device:
            line_ = line_open_serial(line_choice_.path);
            break;
        case line_kind::stdio:
            if (!line_fds_inherited_) break;
            line_terminal_raw(STDIN_FILENO);
            line_terminal_raw(STDOUT_FILENO);
            line_ = line_open_fd(STDIN_FILENO, STDOUT_FILENO, line_choice_.telnet);
            break;
        case line_kind::fd:
            if (!line_fds_inherited_) break;
            if (line_is_listener(line_choice_.fd)) {
                // The host's listening socket stays open, as it was found;
                // callers after the first are told the node is busy.
                line_ = line_accept(line_choice_.fd, line_choice_.telnet);
                if (line_) busy_answer_start(line_choice_.fd);
            } else {
                // A pty or tty handed over as a descriptor is raw for the
                // call too, or the caller's keys would wait for Enter.
                line_terminal_raw(line_choice_.fd);
                line_ = line_open_fd(line_choice_.fd, line_choice_.fd, line_choice_.telnet);
            }
            break;
        case line_kind::listen:
            errno = listener_errno_;
            if (listener_fd_ < 0) break;
            line_ = accept_showing_where(listener_fd_);
            // Ours stays open while the call lasts, to tell later callers
            // the node is busy; without that answer it is closed now.
            if (!line_ || !busy_answer_start(listener_fd_)) close_listener();
            break;
    }
    if (!line_) {
        report_line_failure(line_failure_reason(errno));
        return nullptr;
    }
    host_diagnostics_line_opened(line_->input_fd(), line_->output_fd());
    return line_.get();
}

// The view took the terminal after the port was told on standard error,
// so while the door waits for its caller the view shows it too: a line of
// the view's own, which the caller never gets, gone once the call begins.
std::unique_ptr<FdLine> HostMachine::accept_showing_where(int listener) {
    bool shown = view_active() && !listen_announcement_.empty();
    if (shown) {
        view_set_hint(" " + listen_announcement_ + " ");
        view_refresh();
    }
    std::unique_ptr<FdLine> line = line_accept(listener, true);
    if (shown) view_set_hint("");
    return line;
}

// The sysop's log should say why in words they can act on.
std::string HostMachine::line_failure_reason(int error) const {
    if (!line_fds_inherited_) {
        if (line_choice_.kind == line_kind::stdio)
            return "standard input or output was not passed to the door";
        return "descriptor " + std::to_string(line_choice_.fd) + " was not passed to the door";
    }
    if (host_hangup_pending()) return "the host ended the door before a caller came";
    if (error != 0) return std::strerror(error);
    return "the line would not open";
}

// The door says it cannot open the port on its own screen, which nobody
// may be watching; the host's log learns which line and why.
void HostMachine::report_line_failure(const std::string& reason) {
    pc::diagnostic(pc::severity::error, "tavmer: cannot open the caller's line " +
                                            line_device_name() + ": " + reason + "\n");
}

void HostMachine::line_refused(int port_index, const std::string& reason) {
    port_index_ = port_index;
    pc::diagnostic(pc::severity::error, "tavmer: cannot serve the caller's line " +
                                            line_device_name() + ": " + reason + "\n");
}

// Without --line the drop file's handle is the caller's line; with one,
// the command line's choice stands and the handle is not used.
int HostMachine::use_caller_handle(int fd, bool telnet) {
    if (line_choice_.kind != line_kind::serial_port || line_opened_) return 0;
    bool inherited = fd >= 0 && (fd < FDS_SEEN_AT_START ? bool(fds_at_start_[size_t(fd)])
                                                        : fcntl(fd, F_GETFD) >= 0);
    if (!inherited) return EBADF;
    line_choice_.kind = line_kind::fd;
    line_choice_.fd = fd;
    line_choice_.telnet = telnet;
    line_fds_inherited_ = true;
    return 0;
}

// The standard streams count only as a socket: a terminal there is the
// sysop's own when he runs a local test.
bool HostMachine::handle_is_a_callers_line(int fd) {
    if (line_choice_.kind != line_kind::serial_port || fd < 0) return false;
    bool inherited =
        fd < FDS_SEEN_AT_START ? bool(fds_at_start_[size_t(fd)]) : fcntl(fd, F_GETFD) >= 0;
    if (!inherited) return false;
    struct stat info = {};
    if (fstat(fd, &info) != 0) return false;
    return S_ISSOCK(info.st_mode) || (fd > STDERR_FILENO && isatty(fd));
}

std::string HostMachine::line_name() {
    std::string line = line_device_name();
    if (line_choice_.telnet) line += " telnet";
    return line;
}

// A socket names its far end; a stdio line that is none (a super-server's
// pipe or pty) may be described by the environment the server set.
std::string HostMachine::line_peer() {
    if (!line_) return {};
    std::string peer = line_peer_of(line_->input_fd());
    if (peer.empty() && line_choice_.kind == line_kind::stdio) peer = line_peer_from_environment();
    return peer;
}

std::string HostMachine::line_device_name() const {
    switch (line_choice_.kind) {
        case line_kind::serial_port:
            if (port_index_ >= 0 && port_index_ < SERIAL_PORT_COUNT)
                return "/dev/ttyS" + std::to_string(port_index_);
            return "COM" + std::to_string(port_index_ + 1);
        case line_kind::device:
            return line_choice_.path;
        case line_kind::stdio:
            return "stdio";
        case line_kind::fd:
            return "fd:" + std::to_string(line_choice_.fd);
        case line_kind::listen:
            return "listen:" + line_choice_.host + ":" + std::to_string(line_choice_.port);
    }
    return "?";
}

// While the view owns the terminal the text waits for the terminal to come
// back, or it would tear the view and be lost under it.
void HostMachine::write_stderr(std::string_view bytes) {
    if (view_active())
        deferred_stderr_.append(bytes);
    else
        write_all(STDERR_FILENO, bytes);
}

// Where standard error is the caller's (or nobody's), the system log.
void HostMachine::write_diagnostic(pc::severity level, std::string_view text) {
    if (host_diagnostics_to_system_log())
        host_diagnostics_system_log(level, text);
    else
        write_stderr(text);
}

int HostMachine::run_shell() {
    flush_line();  // the caller sees the goodbye before the sysop leaves
    return host_shell_run();
}

// In the view's raw mode Ctrl-C is a key like any other, which the door
// reads or drops itself; on a cooked terminal the kernel's SIGINT for it is
// ignored while the door runs. A SIGINT from outside ends the door either way.
void HostMachine::set_break_ignored(bool ignored) {
    host_signals_ignore_break(ignored);
}

// While the view owns the terminal, text for standard output would be lost
// under it (or tear it): it is kept and written once the terminal is back.
// When the caller is on standard output, the text is the sysop's and goes
// where the host logs what its doors say, standard error.
// Where that would put it on the caller's line (or nowhere the sysop
// looks), it is left out rather than logged: each of these texts ("Could
// Not Read DOOR.SYS") has a diagnostic beside it that says the same with
// the path and the reason, and that one reaches the system log and --log;
// logging both would tell every failure twice, the vaguer way first.
void HostMachine::write_stdout(std::string_view bytes) {
    if (host_diagnostics_not_the_sysops(local_stdout())) return;
    if (view_active())
        deferred_stdout_.append(bytes);
    else
        write_all(local_stdout(), bytes);
}

int HostMachine::local_stdout() const {
    return line_choice_.kind == line_kind::stdio ? STDERR_FILENO : STDOUT_FILENO;
}

void HostMachine::close_listener() {
    if (listener_fd_ >= 0) close(listener_fd_);
    listener_fd_ = -1;
}

void HostMachine::exit(int code) {
    if (line_) line_->close();
    busy_answer_stop();
    close_listener();
    attach_end(code, exit_reason(code));
    node_registry_remove();
    line_terminal_restore();
    view_stop();
    write_all(local_stdout(), deferred_stdout_);
    write_all(STDERR_FILENO, deferred_stderr_);
    // The system keeps the low 8 bits: -99 is errorlevel 157, -1 is 255.
    std::exit(code);
}

}  // namespace pc::host
