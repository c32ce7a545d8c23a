// Scenario tests: the node, the script, the forked run and its result.
#include "scenario.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "caller/caller_info.h"
#include "pc/ansi_console.h"
#include "pc/keyboard.h"
#include "pc/screen.h"
#include "pc/std_streams.h"
#include "pc/video.h"
#include "presentation/door_main.h"
#include "result_file.h"
#include "sim_machine.h"
#include "temp_dir.h"

// The node.

Node& Node::file(const std::string& path, std::string bytes, unsigned mode) {
    files[path] = std::move(bytes);
    if (mode == 0644)
        modes.erase(path);
    else
        modes[path] = mode;
    return *this;
}

Node& Node::directory(const std::string& path, unsigned mode) {
    dirs[path] = mode;
    return *this;
}

Node& Node::special(const std::string& path, special_file kind) {
    files.erase(path);
    specials[path] = kind;
    return *this;
}

Node& Node::config(std::string text) {
    return file(SCENARIO_CONFIG_NAME, std::move(text));
}

Node& Node::door_sys(std::string text, const std::string& drop_dir) {
    return file(drop_dir.empty() ? "DOOR.SYS" : drop_dir + "/DOOR.SYS", std::move(text));
}

// The script.

namespace {

int64_t to_ms(double seconds) {
    return int64_t(seconds * 1000 + 0.5);
}

ScriptStep step_of(StepKind kind) {
    ScriptStep step;
    step.kind = kind;
    return step;
}

}  // namespace

Script& Script::caller_sends(std::string_view bytes) {
    ScriptStep step = step_of(StepKind::caller_sends);
    step.text = bytes;
    steps.push_back(step);
    return *this;
}

Script& Script::sysop_key(uint8_t ascii, uint8_t scan) {
    ScriptStep step = step_of(StepKind::sysop_keys);
    step.keys.push_back(pc::Key{ascii, scan});
    steps.push_back(step);
    return *this;
}

Script& Script::sysop_types(std::string_view text) {
    ScriptStep step = step_of(StepKind::sysop_keys);
    for (char c : text)
        step.keys.push_back(pc::Key{uint8_t(c), 0});
    steps.push_back(step);
    return *this;
}

Script& Script::sysop_fkey(int n) {
    return sysop_key(0, uint8_t(pc::SCAN_F1 + n - 1));
}

Script& Script::expect_caller(std::string_view text, double timeout_seconds) {
    ScriptStep step = step_of(StepKind::expect_caller);
    step.text = text;
    step.timeout_ms = timeout_seconds < 0 ? -1 : to_ms(timeout_seconds);
    steps.push_back(step);
    return *this;
}

Script& Script::expect_local(std::string_view text, double timeout_seconds) {
    ScriptStep step = step_of(StepKind::expect_local);
    step.text = text;
    step.timeout_ms = timeout_seconds < 0 ? -1 : to_ms(timeout_seconds);
    steps.push_back(step);
    return *this;
}

Script& Script::wait(double seconds) {
    ScriptStep step = step_of(StepKind::wait);
    step.ms = to_ms(seconds);
    steps.push_back(step);
    return *this;
}

Script& Script::at(double seconds) {
    ScriptStep step = step_of(StepKind::at);
    step.ms = to_ms(seconds);
    steps.push_back(step);
    return *this;
}

Script& Script::drop_carrier() {
    ScriptStep step = step_of(StepKind::carrier);
    step.on = false;
    steps.push_back(step);
    return *this;
}

Script& Script::raise_carrier() {
    ScriptStep step = step_of(StepKind::carrier);
    step.on = true;
    steps.push_back(step);
    return *this;
}

Script& Script::hold_cts(bool held) {
    ScriptStep step = step_of(StepKind::clear_to_send);
    step.on = !held;
    steps.push_back(step);
    return *this;
}

Script& Script::host_hangs_up() {
    steps.push_back(step_of(StepKind::host_hangs_up));
    return *this;
}

Script& Script::expect_timeout(double seconds) {
    timeout_ms = to_ms(seconds);
    return *this;
}

// Readable forms.

std::string scenario_escape(std::string_view bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\\')
            out += "\\\\";
        else if (c < 0x20 || c >= 0x7f) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        } else {
            out.push_back(char(c));
        }
    }
    return out;
}

namespace {

std::string quoted_bytes(std::string_view bytes) {
    std::string out(1, '"');
    out += scenario_escape(bytes);
    out += '"';
    return out;
}

std::string key_name(const pc::Key& key) {
    if (key.scan == 0) return quoted_bytes(std::string(1, char(key.ascii)));
    if (key.scan >= pc::SCAN_F1 && key.scan <= pc::SCAN_F10)
        return "F" + std::to_string(key.scan - pc::SCAN_F1 + 1);
    switch (key.scan) {
        case pc::SCAN_HOME:
            return "Home";
        case pc::SCAN_END:
            return "End";
        case pc::SCAN_PGUP:
            return "PgUp";
        case pc::SCAN_PGDN:
            return "PgDn";
        case pc::SCAN_UP:
            return "Up";
        case pc::SCAN_DOWN:
            return "Down";
        case pc::SCAN_CTRL_F10:
            return "Ctrl-F10";
        default:
            break;
    }
    char text[32];
    std::snprintf(text, sizeof text, "(ascii %u, scan 0x%02x)", key.ascii, key.scan);
    return text;
}

std::string seconds_text(int64_t ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%lld.%03lld s", (long long)(ms / 1000),
                  (long long)(ms % 1000));
    return text;
}

}  // namespace

std::string scenario_describe(const ScriptStep& step) {
    switch (step.kind) {
        case StepKind::caller_sends:
            return "caller_sends(" + quoted_bytes(step.text) + ")";
        case StepKind::sysop_keys: {
            bool typed = true;
            for (const pc::Key& key : step.keys)
                typed = typed && key.scan == 0;
            if (typed && step.keys.size() > 1) {
                std::string text;
                for (const pc::Key& key : step.keys)
                    text.push_back(char(key.ascii));
                return "sysop_types(" + quoted_bytes(text) + ")";
            }
            return "sysop_key(" + (step.keys.empty() ? "" : key_name(step.keys[0])) + ")";
        }
        case StepKind::expect_caller:
            return "expect_caller(" + quoted_bytes(step.text) + ")";
        case StepKind::expect_local:
            return "expect_local(" + quoted_bytes(step.text) + ")";
        case StepKind::wait:
            return "wait(" + seconds_text(step.ms) + ")";
        case StepKind::at:
            return "at(" + seconds_text(step.ms) + ")";
        case StepKind::carrier:
            return step.on ? "raise_carrier()" : "drop_carrier()";
        case StepKind::clear_to_send:
            return step.on ? "hold_cts(false)" : "hold_cts(true)";
        case StepKind::host_hangs_up:
            return "host_hangs_up()";
    }
    return "?";
}

std::string ScenarioResult::ending() const {
    std::string text;
    if (ended)
        text = "exit(" + std::to_string(exit_code) + ")";
    else if (signal)
        text = std::string("killed by signal ") + std::to_string(signal) + " (" +
               strsignal(signal) + ")";
    else if (!stall.empty())
        text = "stalled";
    else
        text = "exited with status " + std::to_string(status) + " without the machine's exit";
    if (!stall.empty()) text += ": " + stall;
    return text;
}

namespace {

// A long text as escaped lines, broken after each line feed.
void append_block(std::string& out, std::string_view title, std::string_view bytes) {
    out += "--- " + std::string(title) + " (" + std::to_string(bytes.size()) + " bytes)\n";
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find('\n', start);
        end = end == std::string_view::npos ? bytes.size() : end + 1;
        out += scenario_escape(bytes.substr(start, end - start)) + "\n";
        start = end;
    }
}

}  // namespace

std::string ScenarioResult::transcript() const {
    std::string out = "=== scenario: " + ending() + "\n";
    out += "status " + std::to_string(status) + ", steps " + std::to_string(steps_done) + " of " +
           std::to_string(steps_total) + ", virtual time " + seconds_text(virtual_ms) + "\n";
    out += "port " + std::to_string(port_opened) + (line_started ? ", started" : "") +
           (line_closed ? ", closed" : "") + ", speeds";
    for (unsigned s : speeds) {
        out += ' ';
        out += std::to_string(s);
    }
    out += "\n";
    append_block(out, "caller", caller);
    append_block(out, "console", console);
    append_block(out, "stdout", std_out);
    append_block(out, "stderr", std_err);
    out += "--- screen (cursor " + std::to_string(screen.cursor_row) + "," +
           std::to_string(screen.cursor_col) + (screen.cursor_visible ? "" : ", hidden") + ")\n";
    for (size_t row = 0; row < screen.rows.size(); ++row) {
        std::string_view text = screen.rows[row];
        while (!text.empty() && text.back() == ' ')
            text.remove_suffix(1);
        char number[24];
        std::snprintf(number, sizeof number, "%2zu|", row);
        out += number + scenario_escape(text) + "\n";
    }
    if (!stall.empty()) out += "--- stall\n" + stall + "\n";
    return out;
}

// The run.

namespace {

SimMachine* child_machine = nullptr;

// A child that dies or is killed still leaves what it had seen.
void child_on_signal(int sig) {
    if (child_machine) {
        ScenarioResult& record = child_machine->record();
        record.ended = false;
        if (sig == SIGTERM) record.stall = "at " + child_machine->where();
        child_machine->write_record();
    }
    if (sig == SIGTERM) _exit(SCENARIO_STALL_STATUS);
    signal(sig, SIG_DFL);
    raise(sig);
}

// The caller record too: the readers' tests fill it in the test process,
// and a door that reads a garbled drop file keeps what it held.
void child_reset_machine_state() {
    caller_info = CallerInfo{};
    pc::screen() = pc::Screen{};
    pc::kbd_clear();
    pc::console_reset();
    pc::video_set_handler(pc::video_bios);
    pc::stdout_to_console(false);
}

[[noreturn]] void child_main(const Node& node, const Script& script, const std::string& node_dir,
                             const std::string& work_dir, const std::function<void()>& body) {
    if (chdir(node_dir.c_str()) != 0) _exit(SCENARIO_STALL_STATUS);
    int out = open((work_dir + "/stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open((work_dir + "/stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int in = open("/dev/null", O_RDONLY);
    if (out < 0 || err < 0 || in < 0) _exit(SCENARIO_STALL_STATUS);
    dup2(err, STDERR_FILENO);
    close(err);
    dup2(out, STDOUT_FILENO);
    dup2(in, STDIN_FILENO);
    close(out);
    close(in);

    child_reset_machine_state();
    child_machine = new SimMachine(node, script, work_dir + "/result");
    child_machine->install();
    signal(SIGABRT, child_on_signal);
    signal(SIGTERM, child_on_signal);
    if (node.file_size_limit > 0) {
        // The write fails with EFBIG instead of ending the process.
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = {rlim_t(node.file_size_limit), RLIM_INFINITY};
        setrlimit(RLIMIT_FSIZE, &limit);
    }

    if (body) {
        body();
        pc::machine().exit(0);
    }
    std::vector<const char*> argv{"tavmer"};
    for (const std::string& arg : node.args)
        argv.push_back(arg.c_str());
    argv.push_back(nullptr);
    door_main(int(argv.size() - 1), argv.data());
}

void make_special(const std::string& path, special_file kind) {
    ::unlink(path.c_str());
    switch (kind) {
        case special_file::fifo:
            ::mkfifo(path.c_str(), 0644);
            break;
        case special_file::endless:
            ::symlink("/dev/zero", path.c_str());
            break;
        case special_file::huge:
            if (FILE* f = std::fopen(path.c_str(), "wb")) std::fclose(f);
            ::truncate(path.c_str(), SPECIAL_HUGE_BYTES);
            break;
    }
}

void write_node(const TempDir& dir, const Node& node) {
    for (const auto& [path, mode] : node.dirs)
        dir.make_dir(path, 0755);
    for (const auto& [path, bytes] : node.files) {
        auto mode = node.modes.find(path);
        dir.write(path, bytes, mode == node.modes.end() ? 0644 : mode->second);
    }
    for (const auto& [path, kind] : node.specials)
        make_special(dir.path() + "/" + path, kind);
    // Directory modes last, so an unreadable one could still be filled.
    for (const auto& [path, mode] : node.dirs)
        dir.make_dir(path, mode);
}

// This process's resident memory now.
long resident_kb() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

// Waits for the child, killing it when it runs past the real-time limit.
int wait_child(pid_t pid, int limit_seconds, bool& killed, long& max_rss_kb) {
    using clock = std::chrono::steady_clock;
    auto deadline = clock::now() + std::chrono::seconds(limit_seconds);
    auto pause = std::chrono::microseconds(200);
    killed = false;
    for (;;) {
        int status = 0;
        struct rusage usage = {};
        pid_t done = wait4(pid, &status, WNOHANG, &usage);
        if (done == pid) {
            max_rss_kb = usage.ru_maxrss;
            return status;
        }
        if (done < 0 && errno != EINTR) return 0;
        if (!killed && clock::now() > deadline) {
            killed = true;
            kill(pid, SIGTERM);
            deadline = clock::now() + std::chrono::seconds(2);
        } else if (killed && clock::now() > deadline) {
            kill(pid, SIGKILL);
        }
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, decltype(pause)(std::chrono::milliseconds(5)));
    }
}

ScenarioResult scenario_run(const Node& node, const Script& script,
                            const std::function<void()>& body) {
    TempDir node_dir;
    TempDir work_dir;
    write_node(node_dir, node);

    std::fflush(stdout);
    std::fflush(stderr);
    long rss_at_fork_kb = resident_kb();
    pid_t pid = fork();
    if (pid < 0) {
        ScenarioResult failed;
        failed.stall = std::string("fork failed: ") + std::strerror(errno);
        return failed;
    }
    if (pid == 0) child_main(node, script, node_dir.path(), work_dir.path(), body);

    bool killed = false;
    long max_rss_kb = 0;
    int status = wait_child(pid, node.real_time_limit_seconds, killed, max_rss_kb);

    ScenarioResult result;
    result.steps_total = int(script.steps.size());
    result_decode(work_dir.read("result"), result);
    result.std_out = work_dir.read("stdout");
    result.std_err = work_dir.read("stderr");
    // The special files are the test's own and stay unread.
    for (const auto& [path, kind] : node.specials)
        ::unlink((node_dir.path() + "/" + path).c_str());
    result.files = node_dir.read_all();
    if (WIFEXITED(status)) {
        result.status = WEXITSTATUS(status);
    } else {
        result.status = -1;
        result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    }
    result.rss_growth_kb = std::max(0L, max_rss_kb - rss_at_fork_kb);
    if (result.ended && result.status != (result.exit_code & 0xff)) result.ended = false;
    if (killed)
        result.stall = "killed after " + std::to_string(node.real_time_limit_seconds) +
                       " s of real time: the door spins without idling, or hangs" +
                       (result.stall.empty() ? "" : ", " + result.stall);
    return result;
}

}  // namespace

ScenarioResult run_door(const Node& node, const Script& script) {
    return scenario_run(node, script, nullptr);
}

ScenarioResult run_machine(const Node& node, const Script& script, std::function<void()> body) {
    if (!body) body = [] {};
    return scenario_run(node, script, body);
}

// gtest checks.

::testing::AssertionResult caller_saw(const ScenarioResult& result, std::string_view text) {
    if (result.caller.find(text) != std::string::npos) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the caller never saw " << quoted_bytes(text) << "\n"
                                         << result.transcript();
}

::testing::AssertionResult local_saw(const ScenarioResult& result, std::string_view text) {
    if (result.console.find(text) != std::string::npos) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "the local console never showed " << quoted_bytes(text) << "\n"
           << result.transcript();
}

::testing::AssertionResult ended_with(const ScenarioResult& result, int code) {
    if (result.ended && result.stall.empty() && result.exit_code == code)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "expected exit(" << code << "), got " << result.ending() << "\n"
           << result.transcript();
}
