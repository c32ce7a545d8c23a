// The test's end of the door's line.
#include "e2e/e2e_caller.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pty.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

namespace e2e {

namespace {

std::vector<std::string> with_line(const std::string& line, const std::vector<std::string>& args) {
    std::vector<std::string> all = {line};
    all.insert(all.end(), args.begin(), args.end());
    return all;
}

void call_on_socketpair(Caller& caller, const Node& node, const std::vector<std::string>& args) {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return;
    caller.door = std::make_unique<Door>(node, with_line("--line=fd:3", args),
                                         std::vector<ChildFd>{{3, ends[1]}});
    close(ends[1]);
    caller.from_door = caller.to_door = ends[0];
}

// The slave as an inherited descriptor, raw as a host would hand it over,
// or by its path as a serial device the door opens itself.
void call_on_pty(Caller& caller, const Node& node, const std::vector<std::string>& args,
                 bool by_path) {
    int master = -1;
    int slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return;
    termios raw = {};
    tcgetattr(slave, &raw);
    cfmakeraw(&raw);
    tcsetattr(slave, TCSANOW, &raw);
    fcntl(master, F_SETFD, FD_CLOEXEC);
    if (by_path) {
        fcntl(slave, F_SETFD, FD_CLOEXEC);
        caller.door = std::make_unique<Door>(
            node, with_line(std::string("--line=") + ttyname(slave), args), std::vector<ChildFd>{});
        caller.held = slave;
    } else {
        caller.door = std::make_unique<Door>(node, with_line("--line=fd:3", args),
                                             std::vector<ChildFd>{{3, slave}});
        close(slave);
    }
    caller.from_door = caller.to_door = master;
}

void call_on_stdio(Caller& caller, const Node& node, const std::vector<std::string>& args) {
    int to_door[2];
    int from_door[2];
    if (pipe2(to_door, O_CLOEXEC) != 0 || pipe2(from_door, O_CLOEXEC) != 0) return;
    caller.door = std::make_unique<Door>(
        node, with_line("--line=stdio", args),
        std::vector<ChildFd>{{STDIN_FILENO, to_door[0]}, {STDOUT_FILENO, from_door[1]}});
    close(to_door[0]);
    close(from_door[1]);
    caller.to_door = to_door[1];
    caller.from_door = from_door[0];
}

void call_on_telnet(Caller& caller, const Node& node, const std::vector<std::string>& args) {
    caller.door =
        std::make_unique<Door>(node, with_line("--line=listen:0", args), std::vector<ChildFd>{});
    caller.from_door = caller.to_door = connect_to_announced(*caller.door);
}

}  // namespace

const char* caller_line_name(caller_line kind) {
    switch (kind) {
        case caller_line::socketpair:
            return "socketpair";
        case caller_line::pty:
            return "pty";
        case caller_line::stdio:
            return "stdio";
        case caller_line::telnet:
            return "telnet";
        case caller_line::serial_device:
            return "serial_device";
    }
    return "?";
}

void Caller::hang_up() {
    if (to_door >= 0 && to_door != from_door) close(to_door);
    if (from_door >= 0) close(from_door);
    if (held >= 0) close(held);
    to_door = from_door = held = -1;
}

void Caller::stop_sending() {
    if (kind == caller_line::pty || kind == caller_line::serial_device) {
        hang_up();
    } else if (to_door == from_door) {
        shutdown(to_door, SHUT_WR);
    } else {
        close(to_door);
        to_door = -1;
    }
}

std::string Caller::enter() const {
    return kind == caller_line::telnet ? std::string("\r\0", 2) : std::string("\r");
}

bool Caller::take_until(const std::string& text, std::string& taken) {
    bool found = read_until(from_door, received_, text, CALLER_WAIT, taken_end_);
    size_t end = found ? received_.find(text, taken_end_) + text.size() : received_.size();
    taken = received_.substr(taken_end_, end - taken_end_);
    taken_end_ = end;
    return found;
}

int connect_to_announced(Door& door) {
    const std::string announce = "tavmer: listening on 127.0.0.1:";
    if (!door.stderr_until(announce, CALLER_WAIT)) return -1;
    const std::string& text = door.stderr_text();
    if (!door.stderr_until("\n", CALLER_WAIT)) return -1;
    int port = std::stoi(text.substr(text.find(announce) + announce.size()));
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

std::unique_ptr<Caller> call_on(const Node& node, caller_line kind,
                                const std::vector<std::string>& args) {
    auto caller = std::make_unique<Caller>();
    caller->kind = kind;
    switch (kind) {
        case caller_line::socketpair:
            call_on_socketpair(*caller, node, args);
            break;
        case caller_line::pty:
            call_on_pty(*caller, node, args, false);
            break;
        case caller_line::serial_device:
            call_on_pty(*caller, node, args, true);
            break;
        case caller_line::stdio:
            call_on_stdio(*caller, node, args);
            break;
        case caller_line::telnet:
            call_on_telnet(*caller, node, args);
            break;
    }
    if (!caller->door || caller->from_door < 0) return nullptr;
    return caller;
}

}  // namespace e2e
