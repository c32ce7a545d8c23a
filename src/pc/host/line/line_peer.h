// Who called, for the call log: the far end of a socket line, or what a
// super-server that handed over the caller on standard input and output
// says about him in the environment.
#pragma once

#include <string>

namespace pc::host {

// The peer of a socket: "192.0.2.7:4000", "[2001:db8::1]:4000", or "unix"
// for a Unix socket; empty when fd is no connected socket (a pty, a
// serial device, a pipe).
std::string line_peer_of(int fd);
// REMOTE_ADDR and REMOTE_PORT, as systemd sets them for an Accept=yes
// service: "192.0.2.7:4000", or the address alone; empty without them.
std::string line_peer_from_environment();

}  // namespace pc::host
