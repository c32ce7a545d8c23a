// The simulated machine: virtual time, the scripted line and the script.
#include "sim_machine.h"

#include <sys/resource.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>

#include "pc/ansi_console.h"
#include "pc/idle_deadline.h"
#include "pc/keyboard.h"
#include "pc/screen.h"
#include "result_file.h"

namespace {

constexpr int64_t PIT_HZ = 1193180;
constexpr int64_t TICK_DIVISOR = 65536;
constexpr int PORT_COUNT = 4;
constexpr unsigned USUAL_SPEEDS[] = {300,   600,   1200,  2400,  4800,  9600,
                                     14400, 19200, 38400, 57600, 115200};

// The console tap is a plain function, so it needs the machine by name.
SimMachine* tapped_machine = nullptr;

void sim_console_tap(uint8_t byte) {
    if (tapped_machine) tapped_machine->record().console.push_back(char(byte));
}

void write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n <= 0) return;
        bytes.remove_prefix(size_t(n));
    }
}

}  // namespace

uint32_t sim_ticks_at(int64_t ms) {
    return uint32_t(ms * PIT_HZ / TICK_DIVISOR / 1000);
}

int64_t sim_next_tick_ms(int64_t ms) {
    int64_t next_tick = int64_t(sim_ticks_at(ms)) + 1;
    // The smallest ms whose tick count reaches next_tick.
    return (next_tick * TICK_DIVISOR * 1000 + PIT_HZ - 1) / PIT_HZ;
}

// The line.

void SimLine::start(pc::line_receiver receiver) {
    receiver_ = receiver;
    machine_.record().line_started = true;
}

bool SimLine::set_speed(unsigned bits_per_second) {
    machine_.record().speeds.push_back(bits_per_second);
    return std::find(std::begin(USUAL_SPEEDS), std::end(USUAL_SPEEDS), bits_per_second) !=
           std::end(USUAL_SPEEDS);
}

bool SimLine::carrier() {
    return machine_.carrier_up();
}

bool SimLine::caller_echoes() {
    return machine_.caller_echoes();
}

uint16_t SimLine::caller_rows() {
    return machine_.caller_rows();
}

bool SimLine::clear_to_send() {
    size_t holds = machine_.line_holds();
    return machine_.cts_up() && (holds == 0 || held_.size() < holds);
}

void SimLine::put(uint8_t byte) {
    if (machine_.line_holds() != 0) {
        held_.push_back(char(byte));
        return;
    }
    machine_.record().caller.push_back(char(byte));
    machine_.caller_got(machine_.record().caller.size());
}

void SimLine::hand_over(size_t count) {
    count = std::min(count, held_.size());
    if (count == 0) return;
    machine_.record().caller.append(held_, 0, count);
    held_.erase(0, count);
    machine_.caller_got(machine_.record().caller.size());
}

void SimLine::time_passed(int64_t ms) {
    if (held_.empty()) {
        take_budget_ = 0;
        return;
    }
    take_budget_ += int64_t(machine_.line_takes_per_second()) * ms;
    size_t count = size_t(take_budget_ / 1000);
    take_budget_ %= 1000;
    hand_over(count);
}

// Time passes only while the door idles, so waiting for the caller is an idle.
void SimLine::wait_taken() {
    if (!held_.empty()) pc::machine().idle();
}

// What the line held is on its way: he gets it after the door has gone.
void SimLine::close() {
    hand_over(held_.size());
    receiver_ = nullptr;
    machine_.record().line_closed = true;
}

// The machine.

SimMachine::SimMachine(const Node& node, const Script& script, std::string result_path)
    : node_(node),
      script_(script),
      result_path_(std::move(result_path)),
      line_(*this),
      carrier_(node.carrier),
      cts_(node.clear_to_send),
      caller_rows_(node.caller_rows) {
    record_.steps_total = int(script_.steps.size());
}

void SimMachine::caller_got(size_t count) {
    if (node_.carrier_drops_after != 0 && count >= node_.carrier_drops_after) carrier_ = false;
    if (node_.cts_held_after != 0 && count >= node_.cts_held_after) cts_ = false;
    if (node_.caller_resizes_after != 0 && count >= node_.caller_resizes_after)
        caller_rows_ = node_.caller_rows_later;
}

void SimMachine::install() {
    tapped_machine = this;
    pc::install_machine(this);
    pc::console_set_tap(sim_console_tap);
}

int32_t SimMachine::calendar_time() {
    return int32_t(node_.start_time + now_ms_ / 1000);
}

std::string SimMachine::time_of_day() {
    // UTC, so that no test depends on the zone it runs in.
    time_t now = calendar_time();
    struct tm parts {};
    gmtime_r(&now, &parts);
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", parts.tm_hour, parts.tm_min, parts.tm_sec);
    return text;
}

uint32_t SimMachine::tick_count() {
    return sim_ticks_at(now_ms_);
}

void SimMachine::poll() {
    run_steps();
    check_hangup();
    if (node_.polls_skipped != 0) skip_polls(node_.polls_skipped);
}

// Where the host's idle() would wake: the next tick, or the start of the
// second the waits said (IDLE_LONGEST_MS on at most). Input given since the last
// idle (a poll took a step) wakes a host at once; here it keeps the tick.
int64_t SimMachine::sim_idle_target(const pc::IdleDeadline& deadline) {
    int64_t target = sim_tick_or_second_target(deadline);
    // A millisecond said cuts the sleep short (and a past one is the next ms).
    if (deadline.ms >= 0) target = std::min(target, std::max(deadline.ms, now_ms_ + 1));
    return target;
}

int64_t SimMachine::sim_tick_or_second_target(const pc::IdleDeadline& deadline) {
    int64_t to_tick = sim_next_tick_ms(now_ms_);
    bool input_given = input_given_;
    input_given_ = false;
    // A pause keeps its ticks here: one idle for each, as the scenarios
    // have always counted them (the host sleeps through it in one wait).
    if (deadline.next_tick || deadline.pause || input_given) return to_tick;
    int64_t second_ms = (int64_t(deadline.second) - int64_t(node_.start_time)) * 1000;
    if (second_ms <= now_ms_) return to_tick;
    return std::min(second_ms, now_ms_ + pc::IDLE_LONGEST_MS);
}

void SimMachine::idle() {
    check_hangup();
    // As on the host: the door took input and more waits, so no time passes.
    if (pc::input_take_more_waiting()) {
        poll();
        return;
    }
    pc::IdleDeadline deadline = pc::idle_deadline_take();
    if (run_steps()) return;
    // Nothing could happen now: sleep to the next tick, or to the deadline
    // the waits said, or less when a step falls due sooner, as a host
    // wakes at once on input.
    int64_t target = sim_idle_target(deadline);
    std::optional<int64_t> due = next_due();
    if (due && *due > now_ms_ && *due < target) target = *due;
    line_.time_passed(target - now_ms_);
    now_ms_ = target;
    record_.virtual_ms = now_ms_;
    ++record_.idle_sleeps;
    run_steps();
    check_limits();
}

pc::Line* SimMachine::open_line(int port_index) {
    record_.port_opened = port_index;
    if (!node_.line_present || port_index < 0 || port_index >= PORT_COUNT) return nullptr;
    line_opened_ = true;
    return &line_;
}

int SimMachine::run_shell() {
    ++record_.shell_runs;
    return node_.shell ? node_.shell() : 0;
}

void SimMachine::set_break_ignored(bool ignored) {
    record_.break_ignored.push_back(ignored);
}

// The scripted line stands for the handle; a handle that is no open
// descriptor of the child is refused as the host would refuse it, unless
// the node's command line named the line.
int SimMachine::use_caller_handle(int fd, bool telnet) {
    (void)telnet;
    if (node_.line_named) return 0;
    return fd >= 0 && fcntl(fd, F_GETFD) >= 0 ? 0 : EBADF;
}

bool SimMachine::handle_is_a_callers_line(int fd) {
    return !node_.line_named && fd >= 0 && fd == node_.callers_line_handle;
}

void SimMachine::write_stdout(std::string_view bytes) {
    if (in_process_) {
        record_.std_out.append(bytes);
        return;
    }
    // Straight to fd 1, which the harness captures: the door's stdio
    // writes land there too, in the order they were flushed.
    std::fflush(stdout);
    write_all(STDOUT_FILENO, bytes);
}

void SimMachine::write_stderr(std::string_view bytes) {
    if (in_process_)
        record_.std_err.append(bytes);
    else
        pc::Machine::write_stderr(bytes);
}

void SimMachine::exit(int code) {
    finish_expectations();
    record_.exit_code = code;
    record_.ended = true;
    if (in_process_) {
        record_.virtual_ms = now_ms_;
        record_.steps_done = int(step_);
        if (keep_screen_) capture_screen();
        throw SimRunOver{};
    }
    write_record();
    std::fflush(stdout);
    _exit(code & 0xff);
}

void SimMachine::stall(const std::string& why) {
    record_.stall = why;
    record_.ended = false;
    if (in_process_) {
        record_.virtual_ms = now_ms_;
        record_.steps_done = int(step_);
        if (keep_screen_) capture_screen();
        throw SimRunOver{};
    }
    write_record();
    std::fflush(stdout);
    _exit(SCENARIO_STALL_STATUS);
}

void SimMachine::write_record() {
    if (result_path_.empty()) return;
    // A test's file size limit was for the door, not for the harness.
    struct rlimit unlimited = {RLIM_INFINITY, RLIM_INFINITY};
    setrlimit(RLIMIT_FSIZE, &unlimited);
    record_.virtual_ms = now_ms_;
    record_.steps_done = int(step_);
    capture_screen();
    std::string bytes = result_encode(record_);
    int fd = ::open(result_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return;
    write_all(fd, bytes);
    ::close(fd);
}

void SimMachine::capture_screen() {
    const pc::Screen& screen = pc::screen();
    ScenarioScreen& shot = record_.screen;
    shot.rows.clear();
    shot.attrs.clear();
    for (int row = 0; row < pc::SCREEN_ROWS; ++row) {
        shot.rows.push_back(screen.row_text(row));
        shot.attrs.push_back(screen.row_attrs(row));
    }
    shot.cursor_row = screen.cursor_row;
    shot.cursor_col = screen.cursor_col;
    shot.cursor_visible = screen.cursor_visible();
    shot.cursor_start = screen.cursor_start;
    shot.cursor_end = screen.cursor_end;
}

// The script.

bool SimMachine::run_steps() {
    bool progressed = false;
    while (step_ < script_.steps.size()) {
        if (!try_step(script_.steps[step_], progressed)) break;
        ++step_;
        step_start_ms_ = now_ms_;
        key_index_ = 0;
        caller_watch_.next_start = caller_watch_.match_end;
        local_watch_.next_start = local_watch_.match_end;
        progressed = true;
    }
    return progressed;
}

bool SimMachine::try_step(const ScriptStep& step, bool& progressed) {
    switch (step.kind) {
        case StepKind::caller_sends:
            if (!line_.receiver()) return false;
            for (char c : step.text)
                line_.receiver()(uint8_t(c));
            input_given_ = true;
            return true;
        case StepKind::sysop_keys:
            // One key in the queue at a time: the next waits until the door
            // has taken this one, so typed text is never lost to a full queue.
            while (key_index_ < step.keys.size() && pc::kbd_queue_empty()) {
                pc::kbd_push(step.keys[key_index_++]);
                progressed = true;
                input_given_ = true;
            }
            return key_index_ == step.keys.size();
        case StepKind::expect_caller:
            return try_expect(record_.caller, caller_watch_, step.text);
        case StepKind::expect_local:
            return try_expect(record_.console, local_watch_, step.text);
        case StepKind::wait:
            return now_ms_ >= step_start_ms_ + step.ms;
        case StepKind::at:
            return now_ms_ >= step.ms;
        case StepKind::carrier:
            carrier_ = step.on;
            return true;
        case StepKind::clear_to_send:
            cts_ = step.on;
            return true;
        case StepKind::host_hangs_up:
            hangup_pending_ = true;
            return true;
    }
    return true;
}

bool SimMachine::try_expect(const std::string& seen, Watch& watch, const std::string& text) {
    size_t found = seen.find(text, watch.next_start);
    if (found == std::string::npos) {
        // Only bytes still to come can complete a match now, so the next
        // look starts a text's length before the end.
        if (seen.size() + 1 > text.size())
            watch.next_start = std::max(watch.next_start, seen.size() + 1 - text.size());
        return false;
    }
    watch.match_end = found + text.size();
    watch.next_start = watch.match_end;
    return true;
}

bool SimMachine::waits_on_door(const ScriptStep& step) const {
    switch (step.kind) {
        case StepKind::caller_sends:
        case StepKind::sysop_keys:
        case StepKind::expect_caller:
        case StepKind::expect_local:
            return true;
        default:
            return false;
    }
}

int64_t SimMachine::deadline(const ScriptStep& step) const {
    int64_t timeout = step.timeout_ms >= 0 ? step.timeout_ms : script_.timeout_ms;
    return step_start_ms_ + timeout;
}

std::optional<int64_t> SimMachine::next_due() const {
    if (step_ >= script_.steps.size()) return std::nullopt;
    const ScriptStep& step = script_.steps[step_];
    if (step.kind == StepKind::wait) return step_start_ms_ + step.ms;
    if (step.kind == StepKind::at) return step.ms;
    if (waits_on_door(step)) return deadline(step);
    return std::nullopt;
}

void SimMachine::check_limits() {
    if (step_ < script_.steps.size()) {
        const ScriptStep& step = script_.steps[step_];
        if (waits_on_door(step) && now_ms_ >= deadline(step))
            stall(where() + " timed out after " +
                  std::to_string((now_ms_ - step_start_ms_) / 1000) + " s of virtual time");
    }
    if (now_ms_ >= SCENARIO_MAX_VIRTUAL_MS)
        stall("the door did not end within 24 hours of virtual time (" + where() + ")");
}

// As on the host: the hook runs once, when the door next looks in, for a
// hang-up from the host or the carrier gone from an open line (unless a
// timed pause is under way).
void SimMachine::check_hangup() {
    bool line_dropped = line_opened_ && !carrier_ && !pc::pausing();
    if ((!hangup_pending_ && !line_dropped) || !hangup_hook_) return;
    hangup_pending_ = false;
    void (*hook)() = hangup_hook_;
    hangup_hook_ = nullptr;
    hook();
}

void SimMachine::finish_expectations() {
    // What the door wrote just before it ended has not been looked at yet.
    while (step_ < script_.steps.size()) {
        const ScriptStep& step = script_.steps[step_];
        bool met = false;
        if (step.kind == StepKind::expect_caller)
            met = try_expect(record_.caller, caller_watch_, step.text);
        else if (step.kind == StepKind::expect_local)
            met = try_expect(record_.console, local_watch_, step.text);
        if (!met) break;
        ++step_;
        caller_watch_.next_start = caller_watch_.match_end;
        local_watch_.next_start = local_watch_.match_end;
    }
    for (size_t i = step_; i < script_.steps.size(); ++i) {
        StepKind kind = script_.steps[i].kind;
        if (kind == StepKind::expect_caller || kind == StepKind::expect_local) {
            record_.stall = "the door ended with step " + std::to_string(i + 1) + " of " +
                            std::to_string(script_.steps.size()) +
                            " unmet: " + scenario_describe(script_.steps[i]);
            return;
        }
    }
}

std::string SimMachine::where() const {
    if (step_ >= script_.steps.size()) return "script done";
    return "step " + std::to_string(step_ + 1) + " of " + std::to_string(script_.steps.size()) +
           " (" + scenario_describe(script_.steps[step_]) + ")";
}
