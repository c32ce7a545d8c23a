// What the terminal tests share: a node whose caller meets the screen under
// test as the welcome screen and then leaves through an empty list, and the
// bytes of the prompts and colours exactly as the caller receives them.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "support/node_files.h"
#include "support/scenario.h"

namespace term_test {

inline const std::string YELLOW = "\x1b[0;1;33m";
inline const std::string RED = "\x1b[0;1;31m";
inline const std::string GREEN = "\x1b[0;1;32m";
inline const std::string WHITE = "\x1b[0;1;37m";

inline const std::string ANY_KEY_ANSI =
    "\x1b[1;33;40mPress [\x1b[31mAny Key\x1b[33m] To Continue\x1b[0m ";
inline const std::string ANY_KEY_PLAIN = "Press [Any Key] To Continue ";

// The caller's screen as the door found it.
struct Caller {
    bool ansi = true;
    int screen_lines = 24;
    int minutes_left = 60;
    bool local = false;
};

inline std::string erasures(int count) {
    std::string out;
    for (int i = 0; i < count; ++i)
        out += "\b \b";
    return out;
}

inline std::string clear_screen_bytes(bool ansi) {
    return ansi ? "\x1b[2J" : "\x0c";
}
inline std::string yellow(bool ansi) {
    return ansi ? YELLOW : "";
}
inline std::string any_key(bool ansi) {
    return ansi ? ANY_KEY_ANSI : ANY_KEY_PLAIN;
}
// The any-key prompt erasing itself, and the ordinary colour after it.
inline std::string any_key_erased(bool ansi) {
    return ansi ? "\x1b[28D\x1b[K" + YELLOW : erasures(28);
}

// The caller's bytes from the start to the any-key prompt after the
// welcome screen: the door clears the screen, the display writes what it
// writes, two line ends follow.
inline std::string up_to_first_any_key(bool ansi, const std::string& display) {
    return clear_screen_bytes(ansi) + display + "\r\n\r\n" + any_key(ansi);
}

// A node with an empty list: after the welcome screen's any-key prompt the
// door closes and ends with 0.
inline Node term_node(const Caller& caller = {}, ConfigFields config = {}) {
    DoorSys door_sys;
    door_sys.set(1, caller.local ? "COM0:" : "COM1:");
    door_sys.set(19, std::to_string(caller.minutes_left));
    door_sys.set(20, caller.ansi ? "GR" : "NG");
    door_sys.set(21, std::to_string(caller.screen_lines));
    Node node = node_with(config, door_sys);
    node.file(config.list_path, "");
    return node;
}

inline ::testing::AssertionResult caller_began_with(const ScenarioResult& r,
                                                    std::string_view bytes) {
    if (std::string_view(r.caller).substr(0, bytes.size()) == bytes)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "the caller's bytes did not begin with " << scenario_escape(bytes) << "\n"
           << r.transcript();
}

}  // namespace term_test
