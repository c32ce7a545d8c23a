// The way out of the call for the layers below the door's lifecycle: the
// sysop throwing the caller out, the time limit, a silent caller. Start-up
// installs the door's own exit; the call itself stays the door's.
#pragma once

#include <cstdint>

using call_end_handler = void (*)(int16_t code);

void call_end_install(call_end_handler handler);
// Ends the call with the code through the installed exit.
[[noreturn]] void call_end(int16_t code);
