// The call the whole-door fuzzer makes of its input: the node (minutes
// left and screen length from the first two bytes) and the script (the
// caller's bytes, the sysop's keys and hotkeys, time passing, the carrier
// dropping and the host hanging up, in the order the rest gives). Shared
// with the test that holds the in-process run to the forked one over the
// fuzzer's corpus.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <map>
#include <string>

#include "support/node_files.h"
#include "support/scenario.h"
#include "term/hotkey_table.h"

namespace whole_door {

constexpr int MAX_STEPS = 64;
// The bytes a call reads: the node's two, then two a step.
constexpr size_t CALL_INPUT_BYTES = 2 + 2 * MAX_STEPS;
// A chat the sysop never leaves is a wait of the sysop's choosing, so every
// script ends with the host hanging up after a while.
constexpr double HANG_UP_AFTER_SECONDS = 3600;

// Screens of short lines ("W1" to "W30"): paging counts lines, and every
// byte of a screen costs the fuzzer a poll, so the lines say no more.
inline std::string short_lines(const std::string& prefix, int count) {
    std::string text;
    for (int line = 1; line <= count; ++line)
        text += prefix + std::to_string(line) + "\r\n";
    return text;
}

inline Node make_call_node(int minutes, int screen_lines) {
    Node node = node_with(
        {}, DoorSys().set(19, std::to_string(minutes)).set(21, std::to_string(screen_lines)));
    node.file("welcome", short_lines("W", 30));
    node.file("story", "@" + short_lines("S", 10));
    node.file("LIST", "story story 9\r\n");
    node.shell = quiet_shell;
    node.real_time_limit_seconds = 10;
    return node;
}

// One of 60 x 30 nodes, each made once (all_call_nodes makes them all at
// the start): a thousand calls a second should not build the same DOOR.SYS
// again each time.
inline const Node& call_node(uint8_t minutes, uint8_t screen_lines) {
    static std::map<int, Node> made;
    int minutes_left = minutes % 60 + 1, lines = screen_lines % 30;
    auto found = made.find(minutes_left * 100 + lines);
    if (found == made.end())
        found = made.emplace(minutes_left * 100 + lines, make_call_node(minutes_left, lines)).first;
    return found->second;
}

inline Script script_of(const uint8_t* data, size_t size) {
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
                script.sysop_key(0, HOTKEY_TABLE[arg % std::size(HOTKEY_TABLE)].scan);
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

inline void all_call_nodes() {
    for (int minutes = 0; minutes < 60; ++minutes)
        for (int lines = 0; lines < 30; ++lines)
            call_node(uint8_t(minutes), uint8_t(lines));
}

// The whole input's call, its script in `script`; null for an input too
// short to make one.
inline const Node* call_of(const uint8_t* data, size_t size, Script& script) {
    if (size < 2) return nullptr;
    script = script_of(data + 2, size - 2);
    script.wait(HANG_UP_AFTER_SECONDS).host_hangs_up();
    return &call_node(data[0], data[1]);
}

}  // namespace whole_door
