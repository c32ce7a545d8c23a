// The codes the door ends with that others read: the BBS tests the
// errorlevel, the call log and the attached sysop name the ending.
#pragma once

#include <cstdint>

namespace pc {

// The caller's carrier dropped, or the host hung up: the system keeps the
// low 8 bits, so the BBS sees errorlevel 157.
constexpr int16_t EXIT_LOST_CARRIER = -99;

}  // namespace pc
