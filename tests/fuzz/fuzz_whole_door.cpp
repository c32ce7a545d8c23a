// The whole door on the simulated machine, driven by the input: the
// caller's bytes, the sysop's keys and hotkeys, time passing, the carrier
// dropping and the host hanging up, in the order the input gives. Each
// input runs the door in a forked child, as every scenario does, so the
// child's coverage does not reach the fuzzer: this is a random walk over
// calls, not a guided one. A chat the sysop never leaves is a wait of the
// sysop's choosing, so every script ends with the host hanging up after a
// while. Invariants: the door ends through its exit with a documented
// code, never by a signal (a sanitizer report is one), never stalled in
// virtual time.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "pc/keyboard.h"
#include "support/node_files.h"
#include "support/scenario.h"

namespace {

constexpr uint8_t HOTKEY_SCANS[] = {pc::SCAN_F1,   pc::SCAN_F5,   pc::SCAN_F8,      pc::SCAN_F10,
                                    pc::SCAN_HOME, pc::SCAN_END,  pc::SCAN_PGUP,    pc::SCAN_PGDN,
                                    pc::SCAN_UP,   pc::SCAN_DOWN, pc::SCAN_CTRL_F10};
constexpr int MAX_STEPS = 64;
constexpr double HANG_UP_AFTER_SECONDS = 3600;

std::string numbered_lines(const std::string& what, int count) {
    std::string text;
    for (int i = 1; i <= count; ++i)
        text += what + " line " + std::to_string(i) + "\r\n";
    return text;
}

int quiet_shell() {
    return 0;
}

Node call_node(uint8_t minutes, uint8_t screen_lines) {
    Node node = node_with({}, DoorSys()
                                  .set(19, std::to_string(minutes % 60 + 1))
                                  .set(21, std::to_string(screen_lines % 30)));
    node.file("welcome", numbered_lines("Welcome", 30));
    node.file("story", "@" + numbered_lines("Story", 10));
    node.file("LIST", "story story 9\r\n");
    node.shell = quiet_shell;
    node.real_time_limit_seconds = 10;
    return node;
}

Script script_of(const uint8_t* data, size_t size) {
    Script script;
    int steps = 0;
    for (size_t i = 0; i + 1 < size && steps < MAX_STEPS; i += 2, ++steps) {
        uint8_t op = data[i] % 8, arg = data[i + 1];
        switch (op) {
            case 0:
                script.caller_sends(std::string(1, char(arg)));
                break;
            case 1:
                script.sysop_key(arg % 128);
                break;
            case 2:
                script.sysop_key(0, HOTKEY_SCANS[arg % std::size(HOTKEY_SCANS)]);
                break;
            case 3:
                script.wait(arg / 10.0);
                break;
            case 4:
                script.wait(arg * 2.0);
                break;
            case 5:
                if (arg % 8 == 0) return script.drop_carrier();
                break;
            case 6:
                if (arg % 8 == 0) return script.host_hangs_up();
                break;
            default:
                script.caller_sends(std::string(size_t(arg % 16 + 1), char(arg)));
                break;
        }
    }
    return script;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    Script script = script_of(data + 2, size - 2);
    script.wait(HANG_UP_AFTER_SECONDS).host_hangs_up();
    ScenarioResult r = run_door(call_node(data[0], data[1]), script);
    bool documented = r.exit_code == 0 || r.exit_code == -1 || r.exit_code == -99;
    if (!r.ended || r.signal != 0 || !documented) {
        std::fprintf(stderr, "%s\n", r.transcript().c_str());
        std::abort();
    }
    return 0;
}
