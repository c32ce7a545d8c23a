// The two ways the presentation ends: the closing message (with the time
// credit when it is due) and the sign-off banner.
#pragma once

#include <cstdint>

[[noreturn]] void closing_message();
[[noreturn]] void sign_off(int16_t code);
