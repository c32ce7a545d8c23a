// Naming the caller's end of the line in numbers: no name lookup, which
// could hold the start of the call for as long as a resolver likes.
#include "pc/host/line/line_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdlib>

namespace pc::host {

namespace {

std::string address_and_port(const std::string& address, unsigned port) {
    // An IPv6 address holds colons of its own: brackets keep the port apart.
    std::string shown = address.find(':') == std::string::npos ? address : "[" + address + "]";
    return shown + ":" + std::to_string(port);
}

}  // namespace

std::string line_peer_of(int fd) {
    sockaddr_storage peer = {};
    socklen_t size = sizeof peer;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &size) != 0) return {};
    char text[INET6_ADDRSTRLEN] = "";
    if (peer.ss_family == AF_INET) {
        const auto& in4 = reinterpret_cast<const sockaddr_in&>(peer);
        if (!inet_ntop(AF_INET, &in4.sin_addr, text, sizeof text)) return {};
        return address_and_port(text, ntohs(in4.sin_port));
    }
    if (peer.ss_family == AF_INET6) {
        const auto& in6 = reinterpret_cast<const sockaddr_in6&>(peer);
        if (!inet_ntop(AF_INET6, &in6.sin6_addr, text, sizeof text)) return {};
        return address_and_port(text, ntohs(in6.sin6_port));
    }
    if (peer.ss_family == AF_UNIX) return "unix";
    return {};
}

// The values are the environment's, not a socket's: a number is shown as
// given but only an address of IPv4 or IPv6 form is believed, so that no
// text of any length or shape lands in the log as a peer.
std::string line_peer_from_environment() {
    const char* address = std::getenv("REMOTE_ADDR");
    if (!address) return {};
    unsigned char scratch[sizeof(in6_addr)];
    bool v4 = inet_pton(AF_INET, address, scratch) == 1;
    bool v6 = !v4 && inet_pton(AF_INET6, address, scratch) == 1;
    if (!v4 && !v6) return {};
    const char* port = std::getenv("REMOTE_PORT");
    char* end = nullptr;
    unsigned long number = port ? std::strtoul(port, &end, 10) : 0;
    if (!port || *port == '\0' || *end != '\0' || number > 65535) return address;
    return address_and_port(address, unsigned(number));
}

}  // namespace pc::host
