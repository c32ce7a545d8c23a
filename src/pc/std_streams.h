// The door's standard output. Before the local view is up it is the
// process's own standard output (where the host's log or the terminal
// shows a start-up failure); once the door has started it is the console,
// as it was on the PC.
#pragma once

#include <string_view>

namespace pc {

void stdout_write(std::string_view bytes);
// printf to the door's standard output.
void stdout_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// From now on standard output goes to the console.
void stdout_to_console(bool on);

}  // namespace pc
