// The Linux machine: the real clock, idle in poll(), the caller's line the
// command line chose, the sysop's view, and the end of the process.
#pragma once

#include <poll.h>

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pc/host/line/fd_line.h"
#include "pc/host/line/line_choice.h"
#include "pc/idle_deadline.h"
#include "pc/machine.h"

namespace pc::host {

class HostMachine : public pc::Machine {
  public:
    explicit HostMachine(LineChoice line);

    int32_t calendar_time() override;
    std::string time_of_day() override;
    uint32_t tick_count() override;
    int64_t monotonic_ms() override;
    void idle() override;
    void poll() override;
    void poll_keys() override;
    Line* open_line(int port_index) override;
    int use_caller_handle(int fd, bool telnet) override;
    bool handle_is_a_callers_line(int fd) override;
    std::string line_name() override;
    std::string line_peer() override;
    int run_shell() override;
    void set_break_ignored(bool ignored) override;
    void write_stdout(std::string_view bytes) override;
    void write_stderr(std::string_view bytes) override;
    void write_diagnostic(pc::severity level, std::string_view text) override;
    [[noreturn]] void exit(int code) override;
    void set_hangup_hook(void (*hook)()) override;
    void node_started(std::string_view drop_dir) override;
    void node_call(const pc::NodeCall& call) override;
    void line_refused(int port_index, const std::string& reason) override;

  private:
    uint64_t nanoseconds_since_start() const;
    void check_hangup();
    // Our own listener (listen:), closed once no caller is to be answered.
    void close_listener();
    bool line_dropped();
    void flush_line();
    void read_sysop_keys();
    void report_line_failure(const std::string& reason);
    std::unique_ptr<FdLine> accept_showing_where(int listener);
    std::string line_failure_reason(int error) const;
    std::string line_device_name() const;
    void refresh_views(uint64_t now);
    void give_back_start_up_memory();
    // What idle() waits on, in this order.
    enum idle_watch {
        WATCH_WAKE,
        WATCH_VIEW_KEYS,
        WATCH_ATTACH_LISTEN,
        WATCH_ATTACHED,
        WATCH_LINE_IN,
        WATCH_LINE_OUT,
        IDLE_WATCHES
    };
    void idle_watch_all(pollfd* watches) const;
    void idle_found(const pollfd* watches);
    uint64_t idle_wait_ns(uint64_t now, const IdleDeadline& deadline) const;
    uint64_t idle_wait_tick_or_second_ns(uint64_t now, const IdleDeadline& deadline) const;
    static uint64_t idle_wait_pause_ns(uint64_t now, uint64_t tick, uint32_t end);
    static int idle_timeout_ms(uint64_t wait_ns);
    // Where the door's own standard output goes: not to a caller on it.
    int local_stdout() const;

    LineChoice line_choice_;
    // The descriptors the line needs were open when the door started.
    bool line_fds_inherited_;
    // Which low descriptors were open when the door started: a handle a
    // drop file names must be one of them, not one the machine opened since.
    std::vector<bool> fds_at_start_;
    std::unique_ptr<FdLine> line_;  // every host line is one, so its carrier is a direct call
    bool line_opened_ = false;
    int port_index_ = 0;
    int listener_fd_ = -1;
    int listener_errno_ = 0;
    std::string listen_announcement_;
    void (*hangup_hook_)() = nullptr;
    bool hangup_handled_ = false;
    timespec start_ = {};
    uint64_t last_refresh_ns_ = 0;
    uint64_t last_key_read_ns_ = 0;
    bool start_up_memory_given_back_ = false;
    // The door's entry in the list of running doors (tavmer --nodes), once
    // it serves a view.
    bool node_registered_ = false;
    pc::NodeCall node_call_;
    std::string node_socket_;
    void node_register_or_update();
    std::string deferred_stdout_;
    std::string deferred_stderr_;
};

}  // namespace pc::host
