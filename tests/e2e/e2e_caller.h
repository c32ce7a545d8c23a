// The test's end of the door's line for end-to-end tests: the door started
// on a socketpair, a pty, stdio pipes, a serial device (a pty by path) or a
// telnet connection on loopback, and the caller's ways to talk and to go.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"

namespace e2e {

constexpr std::chrono::seconds CALLER_WAIT{15};

enum class caller_line { socketpair, pty, stdio, telnet, serial_device };

const char* caller_line_name(caller_line kind);

struct Caller {
    std::unique_ptr<Door> door;
    int from_door = -1;
    int to_door = -1;
    // A serial device's slave, held so the pty lives until the door opens it.
    int held = -1;
    caller_line kind = caller_line::socketpair;

    ~Caller() { hang_up(); }
    Caller() = default;
    Caller(const Caller&) = delete;
    Caller& operator=(const Caller&) = delete;

    // Both ways closed: the caller is gone.
    void hang_up();
    // The caller stops sending but what the door sends can still be read
    // (a socket's shutdown, stdin's pipe closed); a pty can only hang up.
    void stop_sending();
    void send(const std::string& bytes) const { write_all(to_door, bytes); }
    // Enter as the line carries it: CR NUL on telnet.
    std::string enter() const;
    // What the door sent from the end of the last text taken up to and
    // including this one.
    bool take_until(const std::string& text, std::string& taken);

  private:
    std::string received_;
    size_t taken_end_ = 0;
};

// The door on a line of this kind, with these arguments besides --line.
std::unique_ptr<Caller> call_on(const Node& node, caller_line kind,
                                const std::vector<std::string>& args = {});
// Connects to the port a listening door told on standard error (-1: none).
int connect_to_announced(Door& door);

}  // namespace e2e
