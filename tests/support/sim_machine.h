// The simulated machine: virtual time that passes only when the door idles,
// one scripted serial line, and a script of the caller's bytes, the sysop's
// keys and the expectations of what each side sees, run whenever the door
// polls or idles. Everything both sides saw is kept for the harness.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "pc/idle_deadline.h"
#include "pc/line.h"
#include "pc/machine.h"
#include "scenario.h"

class SimMachine;

// Thrown by a machine running in-process (SimMachine::run_in_process) where
// a forked one ends its process: the door's exit, or a stall. The record
// says which.
struct SimRunOver {};

// The caller's end of the line: what the door sends is recorded, what the
// script sends is handed to the receiver.
class SimLine : public pc::Line {
  public:
    explicit SimLine(SimMachine& machine) : machine_(machine) {}

    void start(pc::line_receiver receiver) override;
    bool set_speed(unsigned bits_per_second) override;
    bool carrier() override;
    bool clear_to_send() override;
    bool caller_echoes() override;
    uint16_t caller_rows() override;
    void put(uint8_t byte) override;
    void flush() override {}
    size_t held() override { return held_.size(); }
    void wait_taken() override;
    void close() override;

    pc::line_receiver receiver() const { return receiver_; }
    // Virtual time passed: the caller takes what the node's rate lets him.
    void time_passed(int64_t ms);

  private:
    void hand_over(size_t count);

    SimMachine& machine_;
    pc::line_receiver receiver_ = nullptr;
    std::string held_;
    int64_t take_budget_ = 0;  // bytes times 1000 the caller may still take
};

class SimMachine : public pc::Machine {
  public:
    // result_path: where exit (or a stall) writes the record for the
    // parent; empty writes nothing.
    SimMachine(const Node& node, const Script& script, std::string result_path);

    // Installs this machine and the console tap (one machine at a time).
    void install();
    // The door runs in this very process (the whole-door fuzzer): exit and
    // a stall throw SimRunOver instead of ending it, and standard output
    // and error are kept in the record instead of written. Without
    // keep_screen the record's screen stays empty.
    void run_in_process(bool keep_screen) {
        in_process_ = true;
        keep_screen_ = keep_screen;
    }

    int32_t calendar_time() override;
    std::string time_of_day() override;
    uint32_t tick_count() override;
    int64_t monotonic_ms() override { return now_ms_; }
    void idle() override;
    void poll() override;
    pc::Line* open_line(int port_index) override;
    int use_caller_handle(int fd, bool telnet) override;
    bool handle_is_a_callers_line(int fd) override;
    std::string line_peer() override { return line_opened_ ? node_.peer : std::string(); }
    int run_shell() override;
    void set_break_ignored(bool ignored) override;
    void write_stdout(std::string_view bytes) override;
    void write_stderr(std::string_view bytes) override;
    void set_hangup_hook(void (*hook)()) override { hangup_hook_ = hook; }
    [[noreturn]] void exit(int code) override;

    int64_t now_ms() const { return now_ms_; }
    int steps_done() const { return int(step_); }
    // The step the script is at, readable ("script done" past the last).
    std::string where() const;
    // What has been seen and done so far.
    const ScenarioResult& record() const { return record_; }
    ScenarioResult& record() { return record_; }
    bool carrier_up() const { return carrier_; }
    bool caller_echoes() const { return node_.caller_echoes; }
    uint16_t caller_rows() const { return caller_rows_; }
    // The line's faults planned by the node, once the caller has this many bytes.
    void caller_got(size_t count);
    bool cts_up() const { return cts_; }
    size_t line_holds() const { return node_.line_holds; }
    unsigned line_takes_per_second() const { return node_.line_takes_per_second; }

    // Ends the child with the record marked as not ended, for a stall.
    [[noreturn]] void stall(const std::string& why);
    // Writes the record as it stands (also from a dying child's signal
    // handler, so it does only plain writes).
    void write_record();

  private:
    struct Watch {
        size_t match_end = 0;   // where the previous match on this side ended
        size_t next_start = 0;  // the first place the current text may still start
    };

    bool run_steps();
    bool try_step(const ScriptStep& step, bool& progressed);
    bool try_expect(const std::string& seen, Watch& watch, const std::string& text);
    bool waits_on_door(const ScriptStep& step) const;
    int64_t deadline(const ScriptStep& step) const;
    std::optional<int64_t> next_due() const;
    int64_t sim_idle_target(const pc::IdleDeadline& deadline);
    int64_t sim_tick_or_second_target(const pc::IdleDeadline& deadline);
    bool input_given_ = false;
    void check_limits();
    void check_hangup();
    void finish_expectations();
    void capture_screen();

    Node node_;
    Script script_;
    std::string result_path_;
    SimLine line_;
    ScenarioResult record_;

    int64_t now_ms_ = 0;
    bool carrier_;
    bool cts_;
    uint16_t caller_rows_;
    size_t step_ = 0;
    int64_t step_start_ms_ = 0;
    size_t key_index_ = 0;
    void (*hangup_hook_)() = nullptr;
    bool hangup_pending_ = false;
    bool line_opened_ = false;
    bool in_process_ = false;
    bool keep_screen_ = true;
    Watch caller_watch_;
    Watch local_watch_;
};

// The first tick boundary after ms (virtual milliseconds).
int64_t sim_next_tick_ms(int64_t ms);
// The BIOS tick count at ms.
uint32_t sim_ticks_at(int64_t ms);
