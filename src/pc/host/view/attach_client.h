// tavmer --attach: the sysop's view of a door that runs without one,
// drawn in this terminal by the same renderer as a local view, with the
// sysop's keys sent back to the door as PC key codes.
#pragma once

#include <string>

namespace pc::host {

// Ctrl-]: leaves the door running as it was.
constexpr unsigned char ATTACH_DETACH_KEY = 0x1D;
constexpr const char* ATTACH_DETACH_NAME = "Ctrl-]";

// Shows the door whose socket is at `where` (the drop directory, or the
// socket itself) until the call ends (0), the sysop detaches (0), or it
// cannot be shown: 1 for no door or no terminal, 3 when the door refuses
// (another sysop holds the view, another user).
int attach_run(const std::string& where);

}  // namespace pc::host
