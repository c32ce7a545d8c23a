// A line over file descriptors.
#include "pc/host/line/fd_line.h"

#include <fcntl.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>

#include "pc/host/machine/host_signals.h"
#include "pc/host/machine/host_wake.h"
#include "pc/line_units.h"

namespace pc::host {

namespace {

constexpr size_t LINE_READ_SIZE = 512;
// Reads of the caller's bytes at one look at most: a caller who floods
// the line does not keep the door from everything else.
constexpr int LINE_READS_AT_ONCE = 16;
// The longest single wait for a full descriptor: the hang-up flag is looked
// at again after it.
constexpr int LINE_WAIT_SLICE_MS = 1000;

void (*line_wait_hook)() = nullptr;

// A caller who reads as fast as the door writes frees room within
// microseconds, sooner than a sleep ends: the door looks again this long
// before it sleeps.
constexpr auto LINE_SPIN = std::chrono::microseconds(50);
// The sleeps of a wait on the caller: the first this long, each next one
// twice the last while he takes nothing, up to the most (his key, his
// hang-up and the host's signal still end a sleep at once). A caller who
// takes his bytes at a known pace is slept on until he should have taken
// what the wait is for, LINE_CHUNK_TIME at most.
constexpr long LINE_SLEEP_FIRST_US = 100;
constexpr long LINE_SLEEP_MOST_US = 250000;
constexpr long US_PER_MS = 1000;
// While the door waits on the caller the views get a frame this often.
constexpr auto LINE_HOOK_EVERY = std::chrono::milliseconds(30);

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
    set_nonblocking();
    probe_queue();
    // Every telnet line opens with the door's options, whoever accepted it.
    if (telnet_) decoder_.open(out_);
}

FdLine::~FdLine() {
    close();
}

// Finds which of the kernel's counts of the bytes on their way to the
// caller this descriptor has: a socket's or a terminal's output queue
// (SIOCOUTQ and TIOCOUTQ are one request; a Unix socket counts its
// buffers' whole size, a pty nothing), a pipe's
// unread bytes, and on TCP the bytes not sent yet (SIOCOUTQNSD): what is
// sent belongs to TCP, whose window and the network's round trip decide
// how much is on its way. A descriptor that has none of these is bounded
// by the door's own queue alone.
void FdLine::probe_queue() {
    struct stat found {};
    if (fstat(out_fd_, &found) != 0) return;
    int count = 0;
    if (S_ISFIFO(found.st_mode)) {
        if (ioctl(out_fd_, FIONREAD, &count) == 0) probe_ = queue_probe::pipe;
        return;
    }
    int protocol = 0;
    socklen_t size = sizeof protocol;
    if (S_ISSOCK(found.st_mode) &&
        getsockopt(out_fd_, SOL_SOCKET, SO_PROTOCOL, &protocol, &size) == 0 &&
        protocol == IPPROTO_TCP) {
        if (ioctl(out_fd_, SIOCOUTQNSD, &count) == 0) probe_ = queue_probe::tcp;
        return;
    }
    if ((S_ISSOCK(found.st_mode) || S_ISCHR(found.st_mode)) &&
        ioctl(out_fd_, TIOCOUTQ, &count) == 0)
        probe_ = queue_probe::outq;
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
    if (closed_ || !ready()) return;
    receiver_ = receiver;
}

void FdLine::receive_watch(pollfd& input, pollfd& output) const {
    bool listening = receiver_ != nullptr && !closed_ && !peer_gone_;
    input = {listening ? in_fd_ : -1, POLLIN, 0};
    output = {listening && out_fd_ != in_fd_ ? out_fd_ : -1, 0, 0};
}

void FdLine::receive_found(const pollfd& input, const pollfd& output) {
    if (output.fd >= 0 && (output.revents & (POLLERR | POLLHUP)) != 0) {
        mark_gone();
        return;
    }
    if (input.fd >= 0 && input.revents != 0) receive();
}

// Reads what the caller has sent, as far as it goes now, into the receive
// ring, so that the door's next key poll sees it. End of file, EIO
// from a pty whose other side closed or a serial line hung up by DCD, a
// reset connection: the caller has gone.
void FdLine::receive() {
    if (receiver_ == nullptr || closed_ || peer_gone_) return;
    uint8_t buffer[LINE_READ_SIZE];
    for (int reads = 0; reads < LINE_READS_AT_ONCE; ++reads) {
        ssize_t got = read(in_fd_, buffer, sizeof buffer);
        if (got > 0) {
            deliver(buffer, size_t(got));
            ++delivered_;
            if (size_t(got) < sizeof buffer) return;  // that was all of it
            continue;
        }
        if (got < 0 && errno == EINTR) continue;
        // Nothing more, or another process sharing the descriptor read it.
        if (got < 0 && line_retry_later(errno)) return;
        mark_gone();
        return;
    }
}

void FdLine::mark_gone() {
    peer_gone_ = true;
}

// A telnet client tells its size; a pty has the size its host gave it (a
// socket, a pipe or a serial port has none).
uint16_t FdLine::caller_rows() {
    if (telnet_) return telnet_rows_;
    winsize size = {};
    if (ioctl(out_fd_, TIOCGWINSZ, &size) != 0) return 0;
    return size.ws_row;
}

void FdLine::deliver(const uint8_t* bytes, size_t count) {
    if (!telnet_) {
        for (size_t i = 0; i < count; ++i)
            receiver_(bytes[i]);
        return;
    }
    std::vector<uint8_t> answers;
    for (size_t i = 0; i < count; ++i) {
        uint8_t data = bytes[i];
        if (decoder_.feed(bytes[i], data, answers)) receiver_(data);
    }
    caller_echoes_ = decoder_.options().door_refused(TELNET_OPTION_ECHO);
    telnet_rows_ = decoder_.caller_rows();
    if (!answers.empty() && answers_.size() + answers.size() <= LINE_ANSWERS_MAX)
        answers_.insert(answers_.end(), answers.begin(), answers.end());
}

// The client's answers go out with the door's next flush, which a waiting
// door makes as soon as its wait ends: ahead of the queued data, which
// holds only whole bytes then.
void FdLine::take_answers() {
    if (answers_.empty()) return;
    out_.insert(out_.begin() + std::ptrdiff_t(out_sent_), answers_.begin(), answers_.end());
    // They go whole, whatever an abort drops after them.
    out_committed_ = std::max(out_committed_, out_sent_) + answers_.size();
    answers_.clear();
}

// A socket or pipe has no speed, and an inherited terminal is used as the
// host set it.
bool FdLine::set_speed(unsigned) {
    return false;
}

// Room while the door's own queue holds less than a chunk.
bool FdLine::clear_to_send() {
    return pending() < chunk_;
}

// Every byte the door sends passes here: kept inline in its callers.
inline void FdLine::queue(uint8_t byte, bool screen) {
    if (telnet_) {
        pc::telnet_encode(byte, out_);
    } else {
        out_.push_back(byte);
    }
    if (pending() >= chunk_) send_queued(screen);
}

void FdLine::put(uint8_t byte) {
    if (closed_ || !sendable()) return;
    queue(byte, false);
}

// A run is queued whole before any of it is sent, so a write never ends
// inside it (a glyph's bytes, a telnet pair).
void FdLine::put_run(const uint8_t* bytes, size_t count) {
    if (closed_ || !sendable()) return;
    queue_bytes(bytes, count);
    if (pending() >= chunk_) send_queued(false);
}

// Before a screen's bytes: when the queue is still full (the caller's
// input was looked at first, or the chunk has shrunk), room is made here.
// False when the caller is gone.
bool FdLine::screen_room() {
    if (!carrier()) return false;
    if (pending() >= chunk_) send_queued(true);
    return carrier();
}

// A screen's byte (the driver's send, with the door's key poll after each
// one).
pc::line_send FdLine::send(uint8_t byte) {
    if (!screen_room()) return pc::line_send::no_carrier;
    if (!closed_) queue(byte, true);
    return pc::line_send::sent;
}

// A screen's bytes that go together (a glyph's), as send does one.
pc::line_send FdLine::send_run(const uint8_t* bytes, size_t count) {
    if (!screen_room()) return pc::line_send::no_carrier;
    if (closed_) return pc::line_send::sent;
    queue_bytes(bytes, count);
    if (pending() >= chunk_) send_queued(true);
    return pc::line_send::sent;
}

// How many of `most` units go, each unit's carrier tested: all of them,
// or those before the first test that finds the caller gone. The tests go
// eight at a time, each a load and an or, with one branch for the eight;
// when one of them found him gone, the eight are tested again one by one
// to find where (he stays gone once he is).
[[gnu::always_inline]] inline size_t FdLine::units_with_carrier(size_t most) const {
    constexpr size_t TESTS_AT_ONCE = 8;
    if (!carrier_kept()) return 0;
    size_t taken = 0;
    while (most - taken >= TESTS_AT_ONCE) {
        uint8_t gone = 0;
#pragma GCC unroll 8
        for (size_t i = 0; i < TESTS_AT_ONCE; ++i)
            caller_gone_into(gone);
        if (gone != 0) break;
        taken += TESTS_AT_ONCE;
    }
    while (taken < most && caller_gone_now() == 0)
        ++taken;
    return taken;
}

// The bytes of a screen's run that go before the queue is full (or all
// of them, room being SIZE_MAX), each byte's carrier tested. `gone` says
// a test found the caller gone. A function of its own, so that the tests
// keep their flags in registers.
[[gnu::noinline]] size_t FdLine::screen_units(const uint8_t* bytes, size_t units, size_t room,
                                              bool& gone) const {
    if (!telnet_) {
        size_t most = std::min(units, room);
        size_t taken = units_with_carrier(most);
        gone = taken < most;
        return taken;
    }
    // An IAC takes two places in the queue.
    size_t taken = 0;
    size_t queued = 0;
    gone = false;
    bool kept = carrier_kept();
    while (taken < units && queued < room) {
        if (!kept || caller_gone_now() != 0) {
            gone = true;
            break;
        }
        queued += bytes[taken] == TELNET_IAC ? 2 : 1;
        ++taken;
    }
    return taken;
}

// Bytes queued as they go on the line: an IAC doubled on telnet.
void FdLine::queue_bytes(const uint8_t* bytes, size_t length) {
    if (!telnet_) {
        out_.insert(out_.end(), bytes, bytes + length);
        return;
    }
    size_t at = out_.size();
    out_.resize(at + length + size_t(std::count(bytes, bytes + length, TELNET_IAC)));
    uint8_t* to = out_.data() + at;
    for (size_t i = 0; i < length; ++i) {
        *to++ = bytes[i];
        if (bytes[i] == TELNET_IAC) *to++ = TELNET_IAC;
    }
}

// A screen's run, unit by unit as send and send_run take them. A run
// comes between two of the door's key polls: the caller's input that
// arrives while it is queued stops the sending it would have stopped had
// the poll come at every byte, and the rest of the run is only queued
// (the poll after the run decides what becomes of it). The input that
// counts is what came since the last run ended, not since this one began:
// the door's work between the two comes before this run's poll too.
size_t FdLine::send_screen(const uint8_t* bytes, size_t units, pc::line_send& result) {
    return screen_run(bytes, units, nullptr, result);
}

// The same with each byte's unit made by the encoder straight into the
// queue.
size_t FdLine::send_screen_encoded(const uint8_t* bytes, size_t units, pc::line_encode encode,
                                   pc::line_send& result) {
    return screen_run(bytes, units, encode, result);
}

size_t FdLine::screen_run(const uint8_t* bytes, size_t units, pc::line_encode encode,
                          pc::line_send& result) {
    result = pc::line_send::sent;
    if (units == 0) return 0;
    if (!screen_room()) {
        result = pc::line_send::no_carrier;
        return 0;
    }
    uint64_t began = screen_input_seen_;
    bool may_send = true;
    size_t done = 0;
    while (done < units) {
        // Up to where the queue is full (a queue still full takes one
        // more unit before it is sent again), or the run's end.
        size_t room = !may_send ? SIZE_MAX : pending() < chunk_ ? chunk_ - pending() : 1;
        size_t taken = 0;
        bool gone = false;
        if (encode != nullptr) {
            taken = encoded_units(bytes + done, units - done, room, encode, gone);
        } else {
            taken = screen_units(bytes + done, units - done, room, gone);
            if (!closed_) queue_bytes(bytes + done, taken);
        }
        done += taken;
        if (gone) {
            result = pc::line_send::no_carrier;
            screen_input_seen_ = delivered_;
            return done;
        }
        if (may_send && pending() >= chunk_) {
            send_queued(true, began);
            may_send = pending() < chunk_;
        }
    }
    screen_input_seen_ = delivered_;
    return units;
}

// The encoder's units of a screen's run that go before the queue is
// full, each unit's carrier tested, queued as it makes them. A unit is
// LINE_ENCODED_MOST bytes at most, so of the next room / that many units
// (rounded up) all but the last surely end before the queue is full, and
// the last starts before it: they go at once, and so on with the room
// left, which takes the same units as one by one would.
size_t FdLine::encoded_units(const uint8_t* bytes, size_t units, size_t room,
                             pc::line_encode encode, bool& gone) {
    size_t taken = 0;
    size_t start = pending();
    while (taken < units) {
        size_t queued = pending() - start;
        if (room != SIZE_MAX && queued >= room) break;
        size_t left = units - taken;
        size_t most = room == SIZE_MAX
                          ? left
                          : std::min(left, (room - queued + pc::LINE_ENCODED_MOST - 1) /
                                               pc::LINE_ENCODED_MOST);
        size_t tested = units_with_carrier(most);
        if (!closed_) queue_encoded(bytes + taken, tested, encode);
        taken += tested;
        if (tested < most) {
            gone = true;
            break;
        }
        // Nothing is queued on a closed line: the room never fills.
        if (closed_) room = SIZE_MAX;
    }
    return taken;
}

// A screen's bytes as the encoder makes them, a piece at a time through
// a buffer on the stack: the queue takes only what was made, where making
// them in the queue itself would first fill the most they could take.
// UTF-8 has no FFh byte, but an encoding that made one would have it
// doubled on telnet as any other.
void FdLine::queue_encoded(const uint8_t* bytes, size_t units, pc::line_encode encode) {
    constexpr size_t PIECE = 1024;
    uint8_t made[PIECE * pc::LINE_ENCODED_MOST + 1];
    for (size_t done = 0; done < units; done += PIECE) {
        size_t length = encode(bytes + done, std::min(PIECE, units - done), made);
        if (telnet_ && std::memchr(made, TELNET_IAC, length) != nullptr) {
            queue_bytes(made, length);
            continue;
        }
        out_.insert(out_.end(), made, made + length);
    }
}

// What has gone is forgotten; a stuck or vanished caller's rest with it.
void FdLine::drop_sent() {
    if (pending() == 0 || !sendable()) {
        out_.clear();
        out_sent_ = 0;
        out_committed_ = 0;
        return;
    }
    out_.erase(out_.begin(), out_.begin() + std::ptrdiff_t(out_sent_));
    out_committed_ = out_committed_ > out_sent_ ? out_committed_ - out_sent_ : 0;
    out_sent_ = 0;
}

void fd_line_on_wait(void (*hook)()) {
    line_wait_hook = hook;
}

// The bytes on their way to the caller, by the count probe_queue found.
size_t FdLine::kernel_queued() {
    int count = 0;
    if (probe_ == queue_probe::none) return 0;
    unsigned long request = probe_ == queue_probe::pipe  ? FIONREAD
                            : probe_ == queue_probe::tcp ? SIOCOUTQNSD
                                                         : TIOCOUTQ;
    if (ioctl(out_fd_, request, &count) != 0 || count < 0) count = 0;
    size_t queued = size_t(count);
    // The queue letting bytes go is the caller taking them.
    if (queued < kernel_seen_) {
        taken_since_ += kernel_seen_ - queued;
        moved();
    }
    kernel_seen_ = queued;
    return queued;
}

// Bytes from the caller that the door has not read yet, or his end of
// file or hang-up, which only a read tells apart.
bool FdLine::input_waiting() const {
    pollfd input = {in_fd_, POLLIN, 0};
    return poll(&input, 1, 0) > 0;
}

bool FdLine::input_came(uint64_t delivered_before) const {
    return delivered_ != delivered_before || input_waiting();
}

// The no-progress watch: it starts when the door begins to wait on the
// caller and starts again whenever something moves towards him.
void FdLine::watch_begin() {
    if (watching_) return;
    watching_ = true;
    moved_at_ = clock::now();
    sleeps_ = 0;
}

void FdLine::moved() {
    moved_at_ = clock::now();
    sleeps_ = 0;
}

bool FdLine::stalled() const {
    return watching_ && clock::now() - moved_at_ >= LINE_SEND_STALL_LIMIT;
}

// The chunk follows the caller's pace, looked at while the door waits for
// him: what he took over the window, as much as he takes in two chunk
// times. A caller who takes more than that finds the chunk gone at each
// read and so shows a pace twice the chunk's: it doubles each window
// until it no longer holds him back. A window that began long before this
// wait counts the door's own pace too, and is begun again instead.
// Not on TCP, whose round trip would read as a slow caller (and whose
// caller's side keeps taking small pieces long after he has stopped
// reading).
void FdLine::chunk_follow(clock::time_point now) {
    if (probe_ == queue_probe::tcp) return;
    auto elapsed = now - rate_since_;
    if (elapsed < LINE_RATE_WINDOW) return;
    if (elapsed < 4 * LINE_RATE_WINDOW) {
        double seconds = std::chrono::duration<double>(elapsed).count();
        double chunk_seconds = std::chrono::duration<double>(2 * LINE_CHUNK_TIME).count();
        pace_ = double(taken_since_) / seconds;
        auto wanted = size_t(pace_ * chunk_seconds);
        chunk_ = std::clamp(wanted, LINE_CHUNK_MIN, flush_threshold_);
    }
    rate_since_ = now;
    taken_since_ = 0;
}

// How much of a screen's queue may go now: up to a chunk, once the kernel
// holds no more than half of one.
size_t FdLine::room() {
    size_t queued = kernel_queued();
    if (queued > chunk_ / 2) return 0;
    size_t can = std::min(pending(), chunk_ - queued);
    // The tail of a write the kernel took in part goes whole.
    if (out_committed_ > out_sent_) can = std::max(can, out_committed_ - out_sent_);
    return can;
}

// How long the next sleep on the caller lasts: until he should have let
// the kernel's queue down to until_queued at his pace, and longer each
// time he took nothing since the last one.
long FdLine::sleep_length_us(size_t until_queued) const {
    long backoff = std::min(LINE_SLEEP_FIRST_US << std::min(sleeps_, 12), LINE_SLEEP_MOST_US);
    if (pace_ <= 0 || kernel_seen_ <= until_queued) return backoff;
    double seconds = double(kernel_seen_ - until_queued) / pace_;
    long most =
        long(std::chrono::duration_cast<std::chrono::microseconds>(LINE_CHUNK_TIME).count());
    long paced = std::clamp(long(seconds * 1e6), LINE_SLEEP_FIRST_US, most);
    return std::max(paced, backoff);
}

// One sleep of a wait on the caller, ended early by his input or hang-up
// and by the host's wake-up (a hang-up signal: the wait looks at the flag
// when it wakes). The views get their frame when the wait is a long one.
void FdLine::sleep_on_line(size_t until_queued) {
    long us = sleep_length_us(until_queued);
    ++sleeps_;
    if (us >= US_PER_MS && line_wait_hook && clock::now() - hooked_at_ >= LINE_HOOK_EVERY) {
        hooked_at_ = clock::now();
        line_wait_hook();
    }
    pollfd fds[2] = {{in_fd_, POLLIN, 0}, {host_wake_fd(), POLLIN, 0}};
    // Whole milliseconds through poll(), which a sped-up test clock scales
    // as it scales the door's clock; the short first sleeps through ppoll.
    timespec timeout = {0, us * 1000};
    int ready =
        us >= US_PER_MS ? poll(fds, 2, int(us / US_PER_MS)) : ppoll(fds, 2, &timeout, nullptr);
    // What ends the sleep early is read by the caller, which looks for it.
    // A wake-up for anything but a hang-up (a view's new size) is taken
    // back here, or every sleep after it would end at once; the flag it
    // rang for stays set for the view. A hang-up's stays rung for the idle.
    if (ready > 0 && fds[1].revents != 0 && !host_hangup_pending()) host_wake_drain();
}

// Waits until the kernel's queue has room for the next chunk, the caller's
// input comes, or the caller has taken nothing for the stall limit.
void FdLine::wait_room() {
    watch_begin();
    uint64_t delivered_before = delivered_;
    auto began = clock::now();
    auto spin_until = began + LINE_SPIN;
    for (;;) {
        if (!sendable()) return;
        if (stalled()) {
            send_stuck_ = true;
            return;
        }
        if (input_came(delivered_before)) {
            receive();  // in the ring, so the next wait sleeps again
            return;
        }
        auto now = clock::now();
        chunk_follow(now);
        if (room() > 0) return;
        if (now < spin_until) {
            sched_yield();
            continue;
        }
        sleep_on_line(chunk_ / 2);
    }
}

// A full descriptor (a pty, a pipe, a socket whose buffer is full): waits a
// while for it to take more, or for the caller's input when the door is to
// look at that first.
void FdLine::wait_writable(bool input_first) {
    watch_begin();
    if (stalled()) {
        send_stuck_ = true;
        return;
    }
    if (line_wait_hook) line_wait_hook();
    auto left = LINE_SEND_STALL_LIMIT - (clock::now() - moved_at_);
    auto left_ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    pollfd fds[2] = {{out_fd_, POLLOUT, 0}, {input_first ? in_fd_ : -1, POLLIN, 0}};
    // Whatever poll says, the next write tells what the descriptor is up to.
    int ready = poll(fds, 2, int(std::clamp<long long>(left_ms, 1, LINE_WAIT_SLICE_MS)));
    if (ready > 0 && fds[1].revents != 0) receive();
}

void FdLine::flush() {
    send_queued(false);
}

// Sends what is queued. A screen's bytes go a chunk at a time as the
// kernel's queue lets them, and only until the door's queue has room for
// more; the caller's input stops them, so that the key poll after each
// byte sees a Ctrl-K before one more chunk goes (though not for ever: a
// caller who types without end still gets his screen once the queue holds
// two chunks). Anything else (a prompt, a flush, the farewell) goes as
// the kernel takes it.
void FdLine::send_queued(bool screen) {
    send_queued(screen, delivered_);
}

// The same, where the caller's input that stops a screen's bytes is what
// came after delivered_before.
void FdLine::send_queued(bool screen, uint64_t delivered_before) {
    before_send();
    if (telnet_) take_answers();
    bool had = pending() > 0;
    while (pending() > 0 && !(screen && pending() < chunk_)) {
        if (!sendable()) break;  // nobody left to send to
        if (screen && pending() < 2 * flush_threshold_ && input_came(delivered_before)) {
            receive();
            break;
        }
        size_t can = screen ? room() : pending();
        if (can == 0) {
            wait_room();
            continue;
        }
        can = pc::line_unit_end(out_.data(), out_.size(), out_sent_ + can, telnet_) - out_sent_;
        out_committed_ = std::max(out_committed_, out_sent_ + can);
        ssize_t sent = write(out_fd_, out_.data() + out_sent_, can);
        if (sent > 0) {
            out_sent_ += size_t(sent);
            kernel_seen_ += size_t(sent);
            // The kernel full a moment ago took some: the caller did.
            if (after_full_) moved();
            after_full_ = false;
            continue;
        }
        if (sent < 0 && errno == EINTR) continue;
        if (sent == 0 || line_retry_later(errno)) {
            after_full_ = true;
            wait_writable(screen);
            continue;
        }
        // EPIPE, ECONNRESET, EIO: the caller has gone.
        mark_gone();
        break;
    }
    // All of it handed over: nothing is waited on until the next wait.
    if (had && pending() == 0) watching_ = false;
    drop_sent();
}

size_t FdLine::held() {
    if (closed_ || !sendable()) return 0;
    return pending() + kernel_queued();
}

// One wait of a display's end for the caller to take what is on its way;
// his input (which the receive ring gets first) ends it.
void FdLine::wait_taken() {
    if (closed_ || !sendable()) return;
    send_queued(false);
    if (!sendable() || kernel_queued() == 0) {
        watching_ = false;
        receive();
        return;
    }
    watch_begin();
    uint64_t delivered_before = delivered_;
    auto spin_until = clock::now() + LINE_SPIN;
    while (clock::now() < spin_until) {
        if (kernel_queued() == 0 || input_came(delivered_before)) {
            receive();
            return;
        }
        sched_yield();
    }
    if (stalled()) {
        send_stuck_ = true;
        return;
    }
    sleep_on_line(0);
    receive();
}

// An abort's: what the door queued and no write has been asked to take
// is dropped. What the kernel holds is on its way already.
void FdLine::purge() {
    if (closed_) return;
    out_.resize(std::max(out_sent_, out_committed_));
    if (pending() == 0) drop_sent();
}

void FdLine::close() {
    if (closed_) return;
    flush();
    closed_ = true;
    release();
    restore_flags();
    if (owns_fds_) {
        ::close(in_fd_);
        if (out_fd_ != in_fd_) ::close(out_fd_);
    }
}

std::unique_ptr<FdLine> line_open_fd(int in_fd, int out_fd, bool telnet) {
    if (fcntl(in_fd, F_GETFD) < 0 || fcntl(out_fd, F_GETFD) < 0) return nullptr;
    auto line = std::make_unique<FdLine>(in_fd, out_fd, telnet, false);
    if (!line->ready()) return nullptr;
    return line;
}

}  // namespace pc::host
