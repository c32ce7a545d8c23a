// Opening the caller's line on the host. Each returns null when the line
// cannot be had; the door then reports that it cannot open the port.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "pc/line.h"

namespace pc::host {

// Inherited descriptors as they are (stdio: 0 and 1; fd:N: N both ways).
std::unique_ptr<pc::Line> line_open_fd(int in_fd, int out_fd, bool telnet);
// A serial device, raw at 8N1 with the modem's carrier and CTS lines.
std::unique_ptr<pc::Line> line_open_serial(const std::string& path);
// Waits for one telnet caller on host:port (0: any free port), telling
// where on standard error.
std::unique_ptr<pc::Line> line_open_listen(const std::string& host, uint16_t port);

}  // namespace pc::host
