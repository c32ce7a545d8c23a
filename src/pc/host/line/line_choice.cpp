// Reading the --line value.
#include "pc/host/line/line_choice.h"

#include <climits>
#include <string_view>

namespace pc::host {

namespace {

constexpr std::string_view FD_PREFIX = "fd:";
constexpr std::string_view LISTEN_PREFIX = "listen:";
constexpr unsigned long MAX_PORT = 65535;

// All decimal digits, nothing else, and no larger than limit.
bool line_choice_number(std::string_view text, unsigned long limit, unsigned long& value) {
    // Ten digits hold the largest limit used here, INT_MAX (2147483647), and 9999999999 still fits
    // a 64-bit unsigned long, so there the sum cannot wrap before it is compared with the limit.
    if (text.empty() || text.size() > 10) return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + unsigned(c - '0');
    }
    return value <= limit;
}

// [HOST:]PORT, with an IPv6 host in brackets.
bool line_choice_listen(std::string_view text, LineChoice& choice) {
    std::string_view port = text;
    // The last colon divides host from port, so the colons inside a bracketed address stay with
    // the host: "[::1]:2323" gives "::1" and 2323.
    size_t colon = text.rfind(':');
    if (colon != std::string_view::npos) {
        std::string_view host = text.substr(0, colon);
        port = text.substr(colon + 1);
        if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
            host = host.substr(1, host.size() - 2);
        }
        // A colon promises a host, so ":2323" and "[]:2323" are refused; a bare "2323" never gets
        // here and leaves choice.host at its default.
        if (host.empty()) return false;
        choice.host = std::string(host);
    }
    unsigned long value = 0;
    if (!line_choice_number(port, MAX_PORT, value)) return false;
    choice.port = uint16_t(value);
    return true;
}

}  // namespace

// On false, error holds the message and choice may be partly filled; on true, error is left as it
// was.
bool line_choice_parse(const std::string& text, bool telnet, LineChoice& choice,
                       std::string& error) {
    choice = LineChoice{};
    std::string_view value = text;
    unsigned long number = 0;
    if (value.empty()) {
        choice.kind = line_kind::serial_port;
    } else if (value == "stdio") {
        choice.kind = line_kind::stdio;
    } else if (value.starts_with(FD_PREFIX)) {
        choice.kind = line_kind::fd;
        if (!line_choice_number(value.substr(FD_PREFIX.size()), INT_MAX, number)) {
            error = "'--line=" + text + "': fd: needs a descriptor number";
            return false;
        }
        choice.fd = int(number);
    } else if (value.starts_with(LISTEN_PREFIX)) {
        choice.kind = line_kind::listen;
        if (!line_choice_listen(value.substr(LISTEN_PREFIX.size()), choice)) {
            error = "'--line=" + text + "': listen: needs [HOST:]PORT";
            return false;
        }
    } else if (value.find('/') != std::string_view::npos) {
        // The prefixes are tested first, so "fd:/x" is a bad descriptor number and not a path. A
        // device needs a slash: "ttyS0" alone is refused, "/dev/ttyS0" is taken, and nothing here
        // looks whether it exists.
        choice.kind = line_kind::device;
        choice.path = text;
    } else {
        error = "'--line=" + text + "' is not stdio, fd:N, listen:[HOST:]PORT or a device path";
        return false;
    }
    // A serial modem line carries no telnet; a listened-for caller always does.
    if (telnet && (choice.kind == line_kind::serial_port || choice.kind == line_kind::device)) {
        error = "--telnet goes with an fd: or stdio line";
        return false;
    }
    choice.telnet = telnet || choice.kind == line_kind::listen;
    return true;
}

}  // namespace pc::host
