// Opening the caller's line on the host. Each returns null when the line
// cannot be had; the door then reports that it cannot open the port.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "pc/host/line/fd_line.h"

namespace pc::host {

// Inherited descriptors as they are (stdio: 0 and 1; fd:N: N both ways).
std::unique_ptr<FdLine> line_open_fd(int in_fd, int out_fd, bool telnet);
// A serial device, raw at 8N1 with the modem's carrier and CTS lines.
std::unique_ptr<FdLine> line_open_serial(const std::string& path);
// Listens on host:port (0: any free port) and tells where on standard
// error ("tavmer: listening on HOST:PORT", also left in announcement);
// -1 (errno set) when it cannot.
int line_listen(const std::string& host, uint16_t port, std::string& announcement);
// The descriptor is a socket that listens for callers.
bool line_is_listener(int fd);
// Waits for one caller on the listener (a hang-up signal gives up) and
// makes the line of it.
std::unique_ptr<FdLine> line_accept(int listener, bool telnet);

}  // namespace pc::host
