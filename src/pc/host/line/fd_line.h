// A line over file descriptors: a socket, pty, pipe pair or tty. The
// caller's bytes are read on the door's own thread whenever it waits (the
// host's idle, the line's own waits for room, before a screen's next
// chunk) and handed to the receive ring then; until then the kernel holds
// them. Output is gathered and sent a few hundred bytes (a serial device)
// or kilobytes (a stream) at a time, never more ahead of the caller than
// the kernel's queue shows he is taking; the caller is there as long as
// the descriptors say so.
#pragma once

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "pc/host/machine/host_signals.h"
#include "pc/line.h"
#include "pc/telnet_codec.h"

namespace pc::host {

// Queued output goes out in chunks of at most this much: a few hundred
// bytes on a serial device, where the carrier is read at each flush, and
// some kilobytes on a socket, pipe or pty, where each write costs a system
// call and wakes the reader. A waiting door sends what it holds at once.
constexpr size_t LINE_FLUSH_THRESHOLD = 512;
constexpr size_t LINE_STREAM_FLUSH_THRESHOLD = 8192;
// What is ahead of the caller is at most one chunk in the kernel's queue
// (SIOCOUTQ, TIOCOUTQ, or FIONREAD on a pipe) and one in the door's own,
// and a chunk is kept to what the caller takes in about twice this long
// (at least LINE_CHUNK_MIN, at most the threshold), his pace measured over
// LINE_RATE_WINDOW or more while the door waits for him. Twice, so that a
// caller who reads in bursts finds a burst's worth waiting at each.
constexpr std::chrono::milliseconds LINE_CHUNK_TIME{50};
constexpr std::chrono::milliseconds LINE_RATE_WINDOW{250};
constexpr size_t LINE_CHUNK_MIN = 64;
// A line whose caller takes nothing for this long has lost its caller:
// counted from when the door begins to wait on it, and again from every
// byte the kernel's queue lets go towards him.
constexpr std::chrono::seconds LINE_SEND_STALL_LIMIT{60};

// Runs before every wait for a full line to take more: the machine shows
// the sysop's views the screen the door has reached, as a door that fills
// the line faster than a frame is due would otherwise leave them behind
// for as long as the caller takes nothing.
void fd_line_on_wait(void (*hook)());

class FdLine : public pc::Line {
  public:
    // in_fd and out_fd may be one descriptor. The line owns (and closes)
    // them only with owns_fds; an inherited one is left open as found.
    FdLine(int in_fd, int out_fd, bool telnet, bool owns_fds);
    ~FdLine() override;
    FdLine(const FdLine&) = delete;
    FdLine& operator=(const FdLine&) = delete;

    // False when the line could not be set up; it is then of no use.
    bool ready() const { return in_fd_ >= 0 && out_fd_ >= 0; }
    // The descriptors the caller is on (one for a socket or a device).
    int input_fd() const { return in_fd_; }
    int output_fd() const { return out_fd_; }

    void start(pc::line_receiver receiver) override;
    bool set_speed(unsigned bits_per_second) override;
    bool carrier() final { return dcd_ && sendable(); }
    bool clear_to_send() override;
    bool caller_echoes() override { return caller_echoes_; }
    uint16_t caller_rows() override;
    void put(uint8_t byte) override;
    void put_run(const uint8_t* bytes, size_t count) final;
    pc::line_send send(uint8_t byte) final;
    pc::line_send send_run(const uint8_t* bytes, size_t count) final;
    size_t send_screen(const uint8_t* bytes, size_t units, pc::line_send& result) final;
    size_t send_screen_encoded(const uint8_t* bytes, size_t units, pc::line_encode encode,
                               pc::line_send& result) final;
    void flush() override;
    size_t held() override;
    void wait_taken() override;
    void purge() override;
    void keep_queued() override {
        out_committed_ = std::max(out_committed_, out_.size());
        screen_input_seen_ = delivered_;
    }
    void close() override;

    // What a wait of the host's watches for the caller: his input (and
    // end of file, or a hang-up) on the input descriptor, and a separate
    // output descriptor's hang-up (stdio's pipe or terminal), whose reader
    // going away is the caller going away. Negative when there is nothing
    // to watch (the line not started, or the caller gone).
    void receive_watch(pollfd& input, pollfd& output) const;
    // What that wait found: the caller's bytes are read and handed on.
    void receive_found(const pollfd& input, const pollfd& output);

    // The chunk the line sends in now (for tests and the bench).
    size_t chunk() const { return chunk_; }

  protected:
    // The caller as the descriptors tell it: no end of file, no hang-up,
    // no broken pipe or reset, and the sending has not been stuck.
    bool peer_present() const { return !peer_gone_ && !send_stuck_; }
    // Worth sending to: no hang-up signal and the caller still there.
    bool sendable() const { return !host_hangup_pending() && peer_present(); }
    int line_fd() const { return out_fd_; }
    // Puts a device's settings back before its descriptor is closed.
    virtual void release() {}
    // Runs before each sending of what is queued.
    virtual void before_send() {}
    // The most a chunk may hold on this device.
    void set_chunk_limit(size_t limit) { flush_threshold_ = chunk_ = limit; }
    // The modem's carrier as a serial device last reported it; a line
    // without modem lines keeps it up. The door's thread's alone.
    bool dcd_ = true;

  private:
    using clock = std::chrono::steady_clock;
    // How the kernel's queue towards the caller is read, if at all.
    enum class queue_probe : uint8_t { none, outq, pipe, tcp };

    void receive();
    void deliver(const uint8_t* bytes, size_t count);
    void mark_gone();
    void take_answers();
    void probe_queue();
    size_t kernel_queued();
    bool input_waiting() const;
    void send_queued(bool screen);
    void send_queued(bool screen, uint64_t delivered_before);
    size_t screen_units(const uint8_t* bytes, size_t units, size_t room, bool& gone) const;
    size_t screen_run(const uint8_t* bytes, size_t units, pc::line_encode encode,
                      pc::line_send& result);
    size_t encoded_units(const uint8_t* bytes, size_t units, size_t room, pc::line_encode encode,
                         bool& gone);
    void queue_encoded(const uint8_t* bytes, size_t units, pc::line_encode encode);
    bool screen_room();
    void queue_bytes(const uint8_t* bytes, size_t length);
    size_t room();
    void wait_room();
    void wait_writable(bool input_first);
    bool input_came(uint64_t delivered_before) const;
    void sleep_on_line(size_t until_queued);
    long sleep_length_us(size_t until_queued) const;
    void watch_begin();
    void moved();
    bool stalled() const;
    void chunk_follow(clock::time_point now);
    size_t pending() const { return out_.size() - out_sent_; }
    // carrier() as a screen's run tests it at each byte, in two halves.
    // What only the door's thread sets (the modem's carrier as last read,
    // the caller found gone, a send found stuck) cannot change inside a
    // run and is read once for it; the hang-up flag, which a signal sets,
    // is loaded at every byte.
    [[gnu::always_inline]] bool carrier_kept() const { return dcd_ && !peer_gone_ && !send_stuck_; }
    [[gnu::always_inline]] void caller_gone_into(uint8_t& gone) const {
        gone |= uint8_t(host_hangup_received.load(std::memory_order_relaxed));
    }
    [[gnu::always_inline]] uint8_t caller_gone_now() const {
        uint8_t gone = 0;
        caller_gone_into(gone);
        return gone;
    }
    size_t units_with_carrier(size_t most) const;
    void queue(uint8_t byte, bool screen);
    void drop_sent();
    void set_nonblocking();
    void restore_flags();

    int in_fd_;
    int out_fd_;
    bool telnet_;
    bool owns_fds_;
    int in_flags_ = -1;
    int out_flags_ = -1;
    bool closed_ = false;

    pc::line_receiver receiver_ = nullptr;
    pc::TelnetDecoder decoder_;
    bool peer_gone_ = false;
    bool send_stuck_ = false;
    // The client refused the door's echo.
    bool caller_echoes_ = false;
    // Counts each batch of the caller's bytes handed on: a screen's bytes
    // stop for input that came after a count.
    uint64_t delivered_ = 0;
    // The rows a telnet client last told.
    uint16_t telnet_rows_ = 0;
    std::vector<uint8_t> answers_;  // telnet answers to the client, not yet queued

    size_t flush_threshold_ = LINE_STREAM_FLUSH_THRESHOLD;
    size_t chunk_ = LINE_STREAM_FLUSH_THRESHOLD;
    std::vector<uint8_t> out_;
    size_t out_sent_ = 0;
    // The end of what a write was last asked to take: the tail of a write
    // the kernel took in part still goes, whatever a purge drops.
    size_t out_committed_ = 0;
    // The caller's input up to the end of the screen's last run, which the
    // door's key poll after that run has looked at: what comes after it
    // stops the next run's sending, however long the door took between
    // the two (its console's work on a run of many lines).
    uint64_t screen_input_seen_ = 0;
    queue_probe probe_ = queue_probe::none;
    // The kernel's queue at the last look.
    size_t kernel_seen_ = 0;
    // Waiting on the caller: since when nothing moved towards him.
    bool watching_ = false;
    clock::time_point moved_at_{};
    // The caller's pace: what the kernel's queue let go since when.
    clock::time_point rate_since_{};
    size_t taken_since_ = 0;
    // Bytes a second he took over the last window; 0 while not known.
    double pace_ = 0;
    // The last write found the descriptor full.
    bool after_full_ = false;
    // Sleeps in a row while nothing moved: each twice the one before.
    int sleeps_ = 0;
    clock::time_point hooked_at_{};
};

// Inherited descriptors as they are (stdio: 0 and 1; fd:N: N both ways);
// null when they are not open.
std::unique_ptr<FdLine> line_open_fd(int in_fd, int out_fd, bool telnet);

}  // namespace pc::host
