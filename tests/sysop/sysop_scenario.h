// The node and the texts the sysop console's scenarios share: a remote
// ANSI caller on a node whose list ends at once, so that a run is the
// welcome screen, the any-key prompt and whatever the script does there.
#pragma once

#include <string>

#include "support/node_files.h"
#include "support/scenario.h"

// The any-key prompt as an ANSI caller receives it.
inline constexpr char ANY_KEY_PROMPT[] =
    "\x1b[1;33;40mPress [\x1b[31mAny Key\x1b[33m] To Continue\x1b[0m ";
// The last thing every orderly ending sends.
inline constexpr char FAREWELL[] = "\x1b[0;1;33m\r\n\r\nReturning to Test BBS.\r\n";

inline Node sysop_node(const DoorSys& door_sys = {}, const ConfigFields& config = {}) {
    Node node = node_with(config, door_sys);
    node.file("welcome", "Welcome\r\n").file("LIST", "9\r\n");
    return node;
}

// DOOR.SYS of a caller at the local console.
inline DoorSys local_caller() {
    return DoorSys().set(1, "COM0:");
}

// Where a text starts in a row of the screen, or -1.
inline int screen_row_of(const ScenarioResult& r, const std::string& text) {
    for (size_t row = 0; row < r.screen.rows.size(); ++row)
        if (r.screen.rows[row].find(text) != std::string::npos) return int(row);
    return -1;
}
