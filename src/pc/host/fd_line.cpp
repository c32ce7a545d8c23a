// A line over file descriptors.
#include "pc/host/fd_line.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <system_error>

#include "pc/host/host_lines.h"
#include "pc/host/host_signals.h"
#include "pc/host/host_wake.h"

namespace pc::host {

namespace {

constexpr size_t LINE_READ_SIZE = 512;
// The longest single wait for a full descriptor: the hang-up flag is looked
// at again after it.
constexpr int LINE_WAIT_SLICE_MS = 1000;

void (*line_wait_hook)() = nullptr;

// Telnet answers kept for the door's next flush at most: a client that
// floods requests while the door is not flushing (the sysop's shell) gets
// no more answers than this, rather than the door's memory.
constexpr size_t LINE_ANSWERS_MAX = 4096;

bool line_retry_later(int error) {
    return error == EAGAIN || error == EWOULDBLOCK;
}

}  // namespace

FdLine::FdLine(int in_fd, int out_fd, bool telnet, bool owns_fds)
    : in_fd_(in_fd), out_fd_(out_fd), telnet_(telnet), owns_fds_(owns_fds) {
    stop_fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    set_nonblocking();
    // Every telnet line opens with the door's options, whoever accepted it.
    if (telnet_) decoder_.open(out_);
}

FdLine::~FdLine() {
    close();
}

// Non-blocking, so that neither a full peer nor a reader that another
// process beat to the input can hold the door; the flags found are put
// back at close, as the descriptors may be shared with the BBS.
void FdLine::set_nonblocking() {
    in_flags_ = fcntl(in_fd_, F_GETFL);
    if (in_flags_ >= 0) fcntl(in_fd_, F_SETFL, in_flags_ | O_NONBLOCK);
    if (out_fd_ == in_fd_) return;
    out_flags_ = fcntl(out_fd_, F_GETFL);
    if (out_flags_ >= 0) fcntl(out_fd_, F_SETFL, out_flags_ | O_NONBLOCK);
}

void FdLine::restore_flags() {
    if (out_fd_ != in_fd_ && out_flags_ >= 0) fcntl(out_fd_, F_SETFL, out_flags_);
    if (in_flags_ >= 0) fcntl(in_fd_, F_SETFL, in_flags_);
}

void FdLine::start(pc::line_receiver receiver) {
    if (closed_ || !ready() || receiver == nullptr || receive_thread_.joinable()) return;
    try {
        receive_thread_ = std::thread([this, receiver] { receive_loop(receiver); });
    } catch (const std::system_error&) {
        // A line that cannot hear the caller is no line: the door ends as
        // for a dropped call rather than waiting on nothing.
        peer_gone_.store(true);
    }
}

// Reads until the caller goes. A separate output descriptor (stdio's
// pipe or terminal) is watched too: its reader going away is the caller
// going away, even while nothing is being sent.
void FdLine::receive_loop(pc::line_receiver receiver) {
    host_signals_block_in_thread();
    uint8_t buffer[LINE_READ_SIZE];
    int watched_out = out_fd_ == in_fd_ ? -1 : out_fd_;
    for (;;) {
        pollfd fds[3] = {{in_fd_, POLLIN, 0}, {stop_fd_, POLLIN, 0}, {watched_out, 0, 0}};
        if (poll(fds, 3, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (fds[1].revents != 0) return;
        if ((fds[2].revents & (POLLERR | POLLHUP)) != 0) break;
        if (fds[0].revents == 0) continue;
        ssize_t got = read(in_fd_, buffer, sizeof buffer);
        if (got > 0) {
            deliver(buffer, size_t(got), receiver);
            continue;
        }
        if (got < 0 && (errno == EINTR || line_retry_later(errno))) continue;
        // End of file, EIO from a pty whose other side closed or a serial
        // line hung up by DCD, a reset connection: the caller has gone.
        break;
    }
    mark_gone();
}

// The waiting door hears of it at once through the wake-up.
void FdLine::mark_gone() {
    peer_gone_.store(true);
    host_wake_signal();
}

// A telnet client tells its size; a pty has the size its host gave it (a
// socket, a pipe or a serial port has none).
uint16_t FdLine::caller_rows() {
    if (telnet_) return telnet_rows_.load();
    winsize size = {};
    if (ioctl(out_fd_, TIOCGWINSZ, &size) != 0) return 0;
    return size.ws_row;
}

void FdLine::deliver(const uint8_t* bytes, size_t count, pc::line_receiver receiver) {
    std::vector<uint8_t> answers;
    for (size_t i = 0; i < count; ++i) {
        uint8_t data = bytes[i];
        if (!telnet_ || decoder_.feed(bytes[i], data, answers)) receiver(data);
    }
    if (telnet_) {
        caller_echoes_.store(decoder_.options().door_refused(TELNET_OPTION_ECHO));
        telnet_rows_.store(decoder_.caller_rows());
    }
    if (!answers.empty()) {
        std::lock_guard<std::mutex> hold(answers_mutex_);
        if (answers_.size() + answers.size() <= LINE_ANSWERS_MAX)
            answers_.insert(answers_.end(), answers.begin(), answers.end());
    }
    host_wake_signal();
}

// The client's answers go out with the door's next flush, which a waiting
// door makes at once as the wake-up rings: ahead of the queued data, which
// holds only whole bytes then.
void FdLine::take_answers() {
    std::lock_guard<std::mutex> hold(answers_mutex_);
    if (answers_.empty()) return;
    out_.insert(out_.begin() + std::ptrdiff_t(out_sent_), answers_.begin(), answers_.end());
    answers_.clear();
}

void FdLine::stop_receiving() {
    if (!receive_thread_.joinable()) return;
    uint64_t one = 1;
    ssize_t written = write(stop_fd_, &one, sizeof one);
    (void)written;
    receive_thread_.join();
}

// A socket or pipe has no speed, and an inherited terminal is used as the
// host set it.
bool FdLine::set_speed(unsigned) {
    return false;
}

bool FdLine::sendable() const {
    return !host_hangup_pending() && peer_present();
}

bool FdLine::clear_to_send() {
    return pending() < flush_threshold_;
}

// Every byte the door sends passes here: kept inline in its callers.
inline void FdLine::queue(uint8_t byte) {
    if (telnet_) {
        pc::telnet_encode(byte, out_);
    } else {
        out_.push_back(byte);
    }
    if (pending() >= flush_threshold_) flush();
}

void FdLine::put(uint8_t byte) {
    if (closed_ || !sendable()) return;
    queue(byte);
}

void FdLine::put_run(const uint8_t* bytes, size_t count) {
    if (closed_ || !sendable()) return;
    for (size_t i = 0; i < count; ++i)
        queue(bytes[i]);
}

// The byte after its carrier and room were seen: no second look at either.
pc::line_send FdLine::send(uint8_t byte) {
    if (!carrier()) return pc::line_send::no_carrier;
    if (!FdLine::clear_to_send()) return pc::line_send::not_clear;
    if (!closed_) queue(byte);
    return pc::line_send::sent;
}

void FdLine::drop_output() {
    out_.clear();
    out_sent_ = 0;
}

// Waits a while for room; false once nothing has gone for the stall limit.
void fd_line_on_wait(void (*hook)()) {
    line_wait_hook = hook;
}

bool FdLine::wait_writable(clock::time_point last_progress) {
    auto left = LINE_SEND_STALL_LIMIT - (clock::now() - last_progress);
    if (left <= clock::duration::zero()) return false;
    if (line_wait_hook) line_wait_hook();
    auto left_ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    pollfd fd = {out_fd_, POLLOUT, 0};
    // Whatever poll says, the next write tells what the descriptor is up to.
    poll(&fd, 1, int(std::min<long long>(left_ms, LINE_WAIT_SLICE_MS)));
    return true;
}

void FdLine::flush() {
    if (telnet_) take_answers();
    auto last_progress = clock::now();
    while (pending() > 0) {
        if (!sendable()) break;  // nobody left to send to
        ssize_t sent = write(out_fd_, out_.data() + out_sent_, pending());
        if (sent > 0) {
            out_sent_ += size_t(sent);
            last_progress = clock::now();
            continue;
        }
        if (sent < 0 && errno == EINTR) continue;
        if (sent == 0 || line_retry_later(errno)) {
            if (wait_writable(last_progress)) continue;
            send_stuck_.store(true);
            break;
        }
        // EPIPE, ECONNRESET, EIO: the caller has gone.
        mark_gone();
        break;
    }
    drop_output();
}

void FdLine::close() {
    if (closed_) return;
    stop_receiving();
    flush();
    closed_ = true;
    release();
    restore_flags();
    if (owns_fds_) {
        ::close(in_fd_);
        if (out_fd_ != in_fd_) ::close(out_fd_);
    }
    if (stop_fd_ >= 0) ::close(stop_fd_);
    stop_fd_ = -1;
}

std::unique_ptr<FdLine> line_open_fd(int in_fd, int out_fd, bool telnet) {
    if (fcntl(in_fd, F_GETFD) < 0 || fcntl(out_fd, F_GETFD) < 0) return nullptr;
    auto line = std::make_unique<FdLine>(in_fd, out_fd, telnet, false);
    if (!line->ready()) return nullptr;
    return line;
}

}  // namespace pc::host
