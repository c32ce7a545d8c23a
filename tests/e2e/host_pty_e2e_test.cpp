// Hosts that start the door on a pty of their own: Magicka's stdio mode
// (the caller's keys on a pty of a new session, the socket passed too),
// ENiGMA's node-pty (standard input, output and error), a BBS started by
// hand on the sysop's terminal. Whatever that pty carries, the sysop's
// keys as an xterm sends them (F5, F10, F8, Up, Home) must never reach the
// sysop's side: no shell, no chat, no time change, no early end. Each host
// mode starts the wrapper or the recipe's command line as that host does.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "e2e/e2e_support.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr auto DOOR_WAIT = 15s;
const std::string EXAMPLES = std::string(TAVMER_SOURCE_DIR) + "/examples/";
// F5, F10, F8, Up and Home.
const std::string SYSOP_KEYS = "\x1b[15~\x1b[21~\x1b[19~\x1b[A\x1b[H";

enum class pty_kind {
    session,   // the pty leads a new session as its controlling terminal (Magicka, node-pty)
    inherited  // a terminal the host was started on, not the door's session's
};

// Where the caller is: on the host's pty itself, or on a socket beside it.
enum class caller_on { pty, socket_given, socket_connected };

struct HostMode {
    const char* name;
    pty_kind pty;
    bool stderr_on_pty;
    caller_on caller;
    // The command; "@BIN" is the door, "@NODE" the node's directory, "@FD" the
    // socket's descriptor, "@PORT" the port the door connects to, "@LOG" the log.
    std::vector<std::string> argv;
};

void PrintTo(const HostMode& mode, std::ostream* out) {
    *out << mode.name;
}

constexpr int SOCKET_FD = 7;

const HostMode HOST_MODES[] = {
    {"MagickaStdio",
     pty_kind::session,
     false,
     caller_on::pty,
     {EXAMPLES + "tavmer-magicka", "3", "7", "--log=@LOG"}},
    {"MagickaSocketOnTheSysopsTerminal",
     pty_kind::inherited,
     false,
     caller_on::socket_given,
     {EXAMPLES + "tavmer-magicka", "3", "7", "--log=@LOG"}},
    {"EnigmaSocket",
     pty_kind::session,
     true,
     caller_on::socket_connected,
     {"/bin/bash", EXAMPLES + "tavmer-connect", "@PORT", "--drop=@NODE/drop/DOOR.SYS", "--log=@LOG",
      "@NODE/TAVMER.CNF"}},
    {"EnigmaStdio",
     pty_kind::session,
     true,
     caller_on::pty,
     {"@BIN", "--drop=@NODE/drop/DOOR.SYS", "--line=stdio", "--view=none", "--log=@LOG",
      "@NODE/TAVMER.CNF"}},
    {"SocketWithTheCallersPtyAsStdio",
     pty_kind::session,
     true,
     caller_on::socket_given,
     {"@BIN", "--drop=@NODE/drop/DOOR.SYS", "--line=fd:7", "--telnet", "--view=none", "--log=@LOG",
      "@NODE/TAVMER.CNF"}},
    // Without --view: a line that is the terminal on standard input is the
    // caller's, never the sysop's console.
    {"FdLineThatIsStandardInput",
     pty_kind::session,
     false,
     caller_on::pty,
     {"@BIN", "--drop=@NODE/drop/DOOR.SYS", "--line=fd:0", "--log=@LOG", "@NODE/TAVMER.CNF"}},
};

std::string replaced(std::string word, const std::string& from, const std::string& to) {
    for (size_t at = word.find(from); at != std::string::npos; at = word.find(from, at + to.size()))
        word.replace(at, from.size(), to);
    return word;
}

// The host's side of a started door: the pty's master, the socket's other
// end, the door's exit.
class HostedDoor {
  public:
    HostedDoor(const HostMode& mode, const std::vector<std::string>& argv,
               const std::vector<std::string>& env, int socket_fd, const std::string& cwd) {
        int slave = -1;
        winsize size = {25, 80, 0, 0};
        if (openpty(&master_, &slave, nullptr, nullptr, &size) != 0) return;
        fcntl(master_, F_SETFD, FD_CLOEXEC);
        fcntl(slave, F_SETFD, FD_CLOEXEC);
        std::vector<std::string> words = argv;
        std::vector<char*> args;
        for (std::string& word : words)
            args.push_back(word.data());
        args.push_back(nullptr);
        std::vector<std::string> environment = env;
        for (char** entry = environ; *entry; ++entry)
            environment.push_back(*entry);
        std::vector<char*> envp;
        for (std::string& entry : environment)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        int err[2];
        if (pipe2(err, O_CLOEXEC) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            if (mode.pty == pty_kind::session) {
                setsid();
                ioctl(slave, TIOCSCTTY, 1);
            } else {
                setpgid(0, 0);
            }
            dup2(slave, STDIN_FILENO);
            dup2(slave, STDOUT_FILENO);
            dup2(mode.stderr_on_pty ? slave : err[1], STDERR_FILENO);
            if (socket_fd >= 0) dup2(socket_fd, SOCKET_FD);
            if (chdir(cwd.c_str()) != 0) _exit(126);
            execve(args[0], args.data(), envp.data());
            _exit(127);
        }
        close(slave);
        close(err[1]);
        stderr_fd_ = err[0];
    }
    ~HostedDoor() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0) close(master_);
        if (stderr_fd_ >= 0) close(stderr_fd_);
    }
    HostedDoor(const HostedDoor&) = delete;
    HostedDoor& operator=(const HostedDoor&) = delete;

    int master() const { return master_; }
    // What the host's pty showed so far, read on.
    std::string& pty_text() {
        pty_ += e2e::read_for(master_, 10ms);
        return pty_;
    }
    int wait_exit(std::chrono::milliseconds limit) {
        auto deadline = std::chrono::steady_clock::now() + limit;
        while (pid_ > 0 && std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            pty_text();  // a pty nobody reads would hold the door
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(10ms);
        }
        return -1;
    }

  private:
    pid_t pid_ = -1;
    int master_ = -1;
    int stderr_fd_ = -1;
    std::string pty_;
};

constexpr const char* FAREWELL = "Returning to Line Test BBS.";

// Reads on until the next any-key prompt after from, or the farewell.
void next_prompt(int caller, std::string& got, size_t from) {
    auto deadline = std::chrono::steady_clock::now() + DOOR_WAIT;
    while (std::chrono::steady_clock::now() < deadline) {
        if (got.find("To Continue", from) != std::string::npos) return;
        if (got.find(FAREWELL) != std::string::npos) return;
        got += e2e::read_for(caller, 20ms);
    }
}

class HostPty : public testing::TestWithParam<HostMode> {};

// The caller's whole call where the caller is, with the sysop's keys sent
// through the host's pty at the welcome's prompt; then the log says no
// sysop's key was acted on and no shell ran.
TEST_P(HostPty, TheSysopsKeysThroughTheHostsPtyDoNothing) {
    const HostMode& mode = GetParam();
    if (mode.argv[0] == "/bin/bash" && access("/bin/bash", X_OK) != 0)
        GTEST_SKIP() << "bash is not installed";
    e2e::Node node;
    node.write("node3/door.sys", e2e::read_file(node.dir() + "/drop/DOOR.SYS"));
    std::string log = node.dir() + "/door.log";
    std::string shell_ran = node.dir() + "/shell-ran";
    node.write("shell", "#!/bin/sh\ntouch " + shell_ran + "\n");
    fs::permissions(node.dir() + "/shell", fs::perms::owner_all);

    int host_listener = -1;
    uint16_t port = 0;
    int ends[2] = {-1, -1};
    if (mode.caller == caller_on::socket_connected) {
        host_listener = e2e::listen_loopback(port);
        ASSERT_GE(host_listener, 0);
    } else {
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    }
    std::vector<std::string> argv;
    for (const std::string& word : mode.argv) {
        std::string local = replaced(word, "@BIN", TAVMER_BINARY);
        local = replaced(local, "@NODE", node.dir());
        local = replaced(local, "@LOG", log);
        local = replaced(local, "@PORT", std::to_string(port));
        argv.push_back(local);
    }
    HostedDoor door(mode, argv,
                    {"TAVMER=" + std::string(TAVMER_BINARY), "TAVMER_BBS=" + node.dir(),
                     "TAVMER_CONFIG=" + node.dir() + "/TAVMER.CNF",
                     "SHELL=" + node.dir() + "/shell", "TERM=xterm"},
                    ends[1], node.dir());
    if (ends[1] >= 0) close(ends[1]);
    ASSERT_GE(door.master(), 0);

    int caller = ends[0];
    if (mode.caller == caller_on::socket_connected) {
        pollfd in = {host_listener, POLLIN, 0};
        ASSERT_EQ(poll(&in, 1, 5000), 1) << door.pty_text();
        caller = accept4(host_listener, nullptr, nullptr, SOCK_CLOEXEC);
        close(host_listener);
    }
    if (mode.caller == caller_on::pty) caller = door.master();
    ASSERT_GE(caller, 0);

    std::string got;
    ASSERT_TRUE(e2e::read_until(caller, got, "To Continue", DOOR_WAIT)) << got;
    e2e::write_all(door.master(), SYSOP_KEYS);
    std::this_thread::sleep_for(300ms);
    // On to the end as a caller goes: any key at each prompt.
    for (int prompts = 0; prompts < 8 && got.find(FAREWELL) == std::string::npos; ++prompts) {
        size_t from = got.size();
        e2e::write_all(caller, " ");
        next_prompt(caller, got, from);
    }
    EXPECT_NE(got.find(FAREWELL), std::string::npos)
        << got.substr(got.size() - std::min<size_t>(got.size(), 300));
    EXPECT_EQ(door.wait_exit(DOOR_WAIT), 0);

    std::string events = e2e::read_file(log);
    EXPECT_NE(events.find("start: Lin Line"), std::string::npos) << events;
    for (const char* sysop_event : {"shell", "chat", "sysop added", "sysop took"})
        EXPECT_EQ(events.find(sysop_event), std::string::npos) << sysop_event << "\n" << events;
    EXPECT_NE(events.find("end: normal end, errorlevel 0"), std::string::npos) << events;
    EXPECT_FALSE(fs::exists(shell_ran));
    if (mode.caller != caller_on::pty) {
        // Nothing of the call was drawn on a pty that is not the caller's.
        EXPECT_EQ(door.pty_text().find("Welcome"), std::string::npos) << door.pty_text();
    }
    if (ends[0] >= 0) close(ends[0]);
    if (caller != ends[0] && caller != door.master()) close(caller);
}

INSTANTIATE_TEST_SUITE_P(Hosts, HostPty, testing::ValuesIn(HOST_MODES),
                         [](const testing::TestParamInfo<HostMode>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
