// A serial device as the caller's line.
#pragma once

#include <memory>
#include <string>

#include "pc/host/line/fd_line.h"

namespace pc::host {

// A serial device, raw at 8N1 with the modem's carrier and CTS lines; null
// when it cannot be had (the door then reports that it cannot open the
// port).
std::unique_ptr<FdLine> line_open_serial(const std::string& path);

}  // namespace pc::host
