// Which line the caller is on, as the command line's --line names it.
#pragma once

#include <cstdint>
#include <string>

namespace pc::host {

enum class line_kind {
    serial_port,  // no --line: COMn of DOOR.SYS as /dev/ttyS<n-1>
    device,       // a serial device by path
    stdio,        // fds 0 and 1
    fd,           // one inherited descriptor, both ways
    listen        // one telnet caller accepted on a TCP port
};

struct LineChoice {
    line_kind kind = line_kind::serial_port;
    std::string path;
    int fd = -1;
    std::string host = "127.0.0.1";
    uint16_t port = 0;
    bool telnet = false;
};

// Reads a --line value (empty: the serial port) and the --telnet flag;
// false with a one-line reason when they make no line.
bool line_choice_parse(const std::string& text, bool telnet, LineChoice& choice,
                       std::string& error);

}  // namespace pc::host
