// A caller on a listening socket, ours or the host's.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "pc/host/line/fd_line.h"

namespace pc::host {

// Listens on host:port (0: any free port) and tells where on standard
// error ("tavmer: listening on HOST:PORT", also left in announcement);
// -1 (errno set) when it cannot.
int line_listen(const std::string& host, uint16_t port, std::string& announcement);
// The descriptor is a socket that listens for callers.
bool line_is_listener(int fd);
// Waits for one caller on the listener (a hang-up signal gives up) and
// makes the line of it; null when there is none to be had.
std::unique_ptr<FdLine> line_accept(int listener, bool telnet);

}  // namespace pc::host
