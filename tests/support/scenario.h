// Scenario tests: the door (or a test's own loop) runs in a forked child on
// the simulated machine, in a temp directory holding the node's files, while
// a script plays the caller and the sysop against a virtual clock. The
// parent gets back everything both sides saw, the screen and the files.
//
// The child starts from the test process as it is at the fork: the door's
// globals are those the test process holds. ctest runs every test in a
// process of its own, so a scenario test that does not call door code
// itself before run_door sees the door as a fresh process would.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "pc/keyboard.h"

// 2026-12-23 10:00:00 UTC.
constexpr int32_t SCENARIO_START_TIME = 1798020000;
// An expectation waits this long in virtual time unless told otherwise.
constexpr double SCENARIO_EXPECT_TIMEOUT_SECONDS = 600;
// The door is given up on after this much virtual time without ending.
constexpr int64_t SCENARIO_MAX_VIRTUAL_MS = 24LL * 60 * 60 * 1000;
// A child running longer than this in real time is killed (the sanitizer
// build is several times slower than the plain one).
constexpr int SCENARIO_REAL_TIME_LIMIT_SECONDS = 30;
// The errorlevel of a child that stalled (the result says so too).
constexpr int SCENARIO_STALL_STATUS = 0x7d;

constexpr const char* SCENARIO_CONFIG_NAME = "TAVMER.CNF";

// Files that are not plain bytes, for inputs a careless host could leave.
enum class special_file {
    fifo,     // a FIFO nobody writes to
    endless,  // a link to /dev/zero
    huge,     // a sparse regular file of SPECIAL_HUGE_BYTES zeros
};
constexpr long long SPECIAL_HUGE_BYTES = 1LL << 30;

// The node directory the door starts in, and the machine around it.
struct Node {
    // Command-line arguments after the program name.
    std::vector<std::string> args;
    // Files to create, by path relative to the node directory (parent
    // directories are made as needed) -> exact bytes.
    std::map<std::string, std::string> files;
    // Permission bits for some of those files (default 0644).
    std::map<std::string, unsigned> modes;
    // Extra directories to create (relative path -> permission bits).
    std::map<std::string, unsigned> dirs;
    // Special files to create, in place of any file of the same path.
    std::map<std::string, special_file> specials;

    // Calendar time at virtual time 0; the time of day is this in UTC.
    int32_t start_time = SCENARIO_START_TIME;
    // False: no device answers on any port (open_line returns null).
    bool line_present = true;
    // The command line named the caller's line (--line): a drop file's
    // handle is neither used nor checked.
    bool line_named = false;
    // A descriptor the machine holds as the caller's open line (a socket
    // or terminal a host passed), though a drop file may call him local.
    int callers_line_handle = -1;
    bool carrier = true;
    bool clear_to_send = true;
    // The carrier drops, or clear-to-send is held low for good, once this
    // many bytes have gone to the caller; 0 for never.
    size_t carrier_drops_after = 0;
    size_t cts_held_after = 0;
    // The line holds up to this many bytes on their way to the caller (a
    // kernel's queue that the door can read), which he takes at
    // line_takes_per_second as virtual time passes (0: he takes nothing);
    // 0 holds nothing, every byte reaching him at once.
    size_t line_holds = 0;
    unsigned line_takes_per_second = 0;
    // The caller's terminal echoes the caller's typing itself (a telnet
    // client that refused the door's echo).
    bool caller_echoes = false;
    // After each poll it makes the machine says it would skip this many
    // (as a host does while its view is up and the door writes fast), so
    // that a screen goes in runs; 0 polls at every byte.
    unsigned polls_skipped = 0;
    // The rows of the caller's screen as the line tells them (0: it does
    // not), and the rows he resizes to once this many bytes have gone to
    // him (0 for never).
    uint16_t caller_rows = 0;
    uint16_t caller_rows_later = 0;
    size_t caller_resizes_after = 0;
    // Who the machine says is at the line's far end once it is open
    // (Machine::line_peer); empty for a line without a peer to name.
    std::string peer;
    // The sysop's shell, run in the child by run_shell(); it may write to
    // the console (pc::console_write) as a child program would.
    std::function<int()> shell;
    // Writes past this many bytes of any file fail (RLIMIT_FSIZE) while
    // the door runs, as on a full file system; 0 for no limit.
    long file_size_limit = 0;
    // The parent kills a child that runs longer than this in real time.
    int real_time_limit_seconds = SCENARIO_REAL_TIME_LIMIT_SECONDS;

    Node& file(const std::string& path, std::string bytes, unsigned mode = 0644);
    Node& directory(const std::string& path, unsigned mode = 0755);
    Node& special(const std::string& path, special_file kind);
    // The configuration file under its default name.
    Node& config(std::string text);
    // DOOR.SYS in the drop directory (relative to the node directory).
    Node& door_sys(std::string text, const std::string& drop_dir = "drop");
};

enum class StepKind {
    caller_sends,
    sysop_keys,
    expect_caller,
    expect_local,
    wait,
    at,
    carrier,
    clear_to_send,
    host_hangs_up,
};

struct ScriptStep {
    StepKind kind = StepKind::wait;
    std::string text;           // bytes to send, or the text expected
    std::vector<pc::Key> keys;  // sysop_keys
    int64_t ms = 0;             // wait, at
    bool on = false;            // carrier, clear_to_send
    int64_t timeout_ms = -1;    // -1: the script's default
};

// A readable one-line form of a step, for stall messages.
std::string scenario_describe(const ScriptStep& step);

// What the caller and the sysop do, in order. Steps that depend on the door
// (caller bytes need the line started, a key waits until the door has taken
// the one before it, expectations wait for text) wait for it, at most the
// expectation timeout of virtual time; wait and at only let time pass.
class Script {
  public:
    std::vector<ScriptStep> steps;
    int64_t timeout_ms = int64_t(SCENARIO_EXPECT_TIMEOUT_SECONDS * 1000);

    // Bytes from the caller, handed to the line's receiver one by one.
    Script& caller_sends(std::string_view bytes);
    // The sysop presses keys; each is put into the keyboard queue once the
    // door has taken the one before it, as a typist would.
    Script& sysop_key(uint8_t ascii, uint8_t scan = 0);
    Script& sysop_types(std::string_view text);
    Script& sysop_fkey(int n);  // F1 .. F10
    Script& sysop_f5() { return sysop_fkey(5); }
    Script& sysop_f8() { return sysop_fkey(8); }
    Script& sysop_f10() { return sysop_fkey(10); }
    Script& sysop_home() { return sysop_key(0, pc::SCAN_HOME); }
    Script& sysop_end() { return sysop_key(0, pc::SCAN_END); }
    Script& sysop_pgup() { return sysop_key(0, pc::SCAN_PGUP); }
    Script& sysop_pgdn() { return sysop_key(0, pc::SCAN_PGDN); }
    Script& sysop_up() { return sysop_key(0, pc::SCAN_UP); }
    Script& sysop_down() { return sysop_key(0, pc::SCAN_DOWN); }
    Script& sysop_ctrl_f10() { return sysop_key(0, pc::SCAN_CTRL_F10); }

    // Waits until the caller's received bytes (or the local console's
    // bytes) hold the text after the end of the previous match on that
    // side. timeout_seconds < 0: the script's default.
    Script& expect_caller(std::string_view text, double timeout_seconds = -1);
    Script& expect_local(std::string_view text, double timeout_seconds = -1);

    // Lets virtual time pass; at() waits until that long after the start.
    Script& wait(double seconds);
    Script& at(double seconds);

    Script& drop_carrier();
    Script& raise_carrier();
    Script& hold_cts(bool held);
    // The BBS host tells the door the call is over (SIGHUP on Linux): the
    // door's hangup hook runs at its next poll or idle once it has one.
    Script& host_hangs_up();

    // The default timeout of every expectation that sets none.
    Script& expect_timeout(double seconds);
};

struct ScenarioScreen {
    std::vector<std::string> rows;   // 25 rows of 80 CP437 bytes
    std::vector<std::string> attrs;  // 25 rows of 80 attribute bytes
    int cursor_row = 0;
    int cursor_col = 0;
    bool cursor_visible = true;
    // The BIOS cursor shape: start and end scan lines.
    int cursor_start = 6;
    int cursor_end = 7;
};

struct ScenarioResult {
    // The code given to the machine's exit (-99 stays -99).
    int exit_code = 0;
    // The process's exit status as the BBS sees it (errorlevel).
    int status = 0;
    // The child ended through the machine's exit: not a crash, a stall or
    // the real-time limit.
    bool ended = false;
    // The signal that ended the child, 0 when none did.
    int signal = 0;
    // How far the child's resident memory grew above what it was born
    // with (the test process's at the fork), at its peak.
    long rss_growth_kb = 0;

    std::string caller;   // every byte put to the line
    std::string console;  // every byte given to the local console
    std::string std_out;  // every byte written to the real standard output
    std::string std_err;  // every byte written to the real standard error
    ScenarioScreen screen;
    // The node's regular files afterwards, by relative path.
    std::map<std::string, std::string> files;

    int steps_done = 0;
    int steps_total = 0;
    // Why the run did not finish as scripted: a stalled step, an
    // expectation left unmet when the door ended, the door never ending,
    // the real-time limit. Empty when none.
    std::string stall;
    // Virtual seconds from the start to the end.
    int32_t seconds = 0;
    int64_t virtual_ms = 0;
    // How often the door slept in idle(), letting virtual time pass.
    int idle_sleeps = 0;

    std::vector<unsigned> speeds;  // every speed asked of the line
    int port_opened = -1;          // the port index asked for, -1 when none
    bool line_started = false;
    bool line_closed = false;
    std::vector<bool> break_ignored;  // each change asked, in order
    int shell_runs = 0;

    // How the run ended, in a few words.
    std::string ending() const;
    // Everything above in readable form, control bytes escaped.
    std::string transcript() const;
};

// Runs the door: door_main(argc, argv) with argv = {"tavmer", node.args...}.
ScenarioResult run_door(const Node& node, const Script& script);
// Runs the test's own body on the same machine instead of the door; the
// body ends with pc::machine().exit(code), and returning means exit 0.
// The body runs in the child: gtest checks inside it never reach the test,
// so it reports through its exit code and what it sends.
ScenarioResult run_machine(const Node& node, const Script& script, std::function<void()> body);

// Bytes made readable: \r \n \t \\ and \xNN for other control and high bytes.
std::string scenario_escape(std::string_view bytes);

// gtest checks that print the transcript when they fail.
::testing::AssertionResult caller_saw(const ScenarioResult& result, std::string_view text);
::testing::AssertionResult local_saw(const ScenarioResult& result, std::string_view text);
// Ended through the machine's exit with this code, every expectation met.
::testing::AssertionResult ended_with(const ScenarioResult& result, int code);
