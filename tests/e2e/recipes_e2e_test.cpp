// The host recipes of docs/hosts.md, run from their sample files in
// examples/: the command line of the inetd and xinetd samples and of the
// systemd units is read from the file and started the way that daemon
// starts it (the accepted socket on standard input and output, or as fd 3
// with LISTEN_FDS; the listening socket itself for Accept=no), and the
// wrappers for hosts that hand over a node and a socket or a port to
// connect back to are started as those hosts do. A telnet caller on
// loopback then goes through a whole call.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/e2e_support.h"
#include "e2e/fast_clock.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using e2e::SCREEN_ONE_END;

constexpr auto DOOR_WAIT = 15s;
const std::string EXAMPLES = std::string(TAVMER_SOURCE_DIR) + "/examples/";
// What the samples name, and where it is in the source tree and the test's node.
const std::string INSTALLED_BIN = "/usr/local/bin/";
const std::string INSTALLED_CONFIG = "/etc/tavmer/TAVMER.CNF";

std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

std::vector<std::string> words_of(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

// The first line of a sample that is neither blank nor a comment.
std::string first_entry(const std::string& path) {
    std::istringstream in(read_text(path));
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line[0] != '#' && !words_of(line).empty()) return line;
    }
    return "";
}

// The value of "key = value" or "Key=value" in a sample; empty when absent.
std::string setting_of(const std::string& path, const std::string& key) {
    std::istringstream in(read_text(path));
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> words = words_of(line);
        if (words.empty() || words[0][0] == '#') continue;
        size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        std::vector<std::string> name = words_of(line.substr(0, equals));
        if (name.size() == 1 && name[0] == key) {
            std::string value = line.substr(equals + 1);
            value.erase(0, value.find_first_not_of(" \t"));
            return value;
        }
    }
    return "";
}

// A sample's words with the installed paths put where this test has them.
std::vector<std::string> local_words(const std::vector<std::string>& words,
                                     const std::string& config) {
    std::vector<std::string> local;
    for (const std::string& word : words) {
        if (word == INSTALLED_CONFIG) {
            local.push_back(config);
        } else if (word.rfind(INSTALLED_BIN, 0) == 0) {
            local.push_back(EXAMPLES + word.substr(INSTALLED_BIN.size()));
        } else {
            local.push_back(word);
        }
    }
    return local;
}

// A program started as a daemon starts it: its own process group, the
// working directory given (inetd's is /), the descriptors given, the environment with the additions
// given, and standard error kept for the test. LISTEN_PID is set to its own pid.
class Program {
  public:
    Program(const std::vector<std::string>& argv, const std::map<int, int>& fds,
            const std::map<std::string, std::string>& env, bool listen_pid = false,
            const std::string& cwd = "/") {
        std::vector<std::string> words = argv;
        std::vector<char*> args;
        for (std::string& word : words)
            args.push_back(word.data());
        args.push_back(nullptr);
        std::vector<std::string> environment;
        for (char** entry = environ; *entry; ++entry)
            environment.push_back(*entry);
        for (const auto& [name, value] : env)
            environment.push_back(name + "=" + value);
        char pid_entry[32] = "LISTEN_PID=";
        std::vector<char*> envp;
        for (std::string& entry : environment)
            envp.push_back(entry.data());
        if (listen_pid) envp.push_back(pid_entry);
        envp.push_back(nullptr);

        int err[2];
        if (pipe2(err, O_CLOEXEC) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            setpgid(0, 0);
            if (chdir(cwd.c_str()) != 0) _exit(126);
            // The pid's digits by hand: only async-signal-safe calls here.
            char digits[16];
            int n = 0;
            for (pid_t pid = getpid(); pid > 0; pid /= 10)
                digits[n++] = char('0' + pid % 10);
            char* out = pid_entry + 11;
            while (n > 0)
                *out++ = digits[--n];
            *out = '\0';
            int null = open("/dev/null", O_RDWR);
            dup2(null, STDIN_FILENO);
            dup2(null, STDOUT_FILENO);
            dup2(err[1], STDERR_FILENO);
            // Through copies above every target, so that no target
            // overwrites another's source; then only the targets stay open.
            for (const auto& [target, source] : fds)
                dup2(fcntl(source, F_DUPFD, 100), target);
            for (int fd = STDERR_FILENO + 1; fd < 1024; ++fd) {
                if (!fds.count(fd)) close(fd);
            }
            execve(args[0], args.data(), envp.data());
            _exit(127);
        }
        close(err[1]);
        stderr_fd_ = err[0];
        fcntl(stderr_fd_, F_SETFL, O_NONBLOCK);
    }
    ~Program() {
        if (pid_ > 0) {
            kill(-pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (stderr_fd_ >= 0) close(stderr_fd_);
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    bool started() const { return pid_ > 0; }
    // Its exit status; -1 when it is still running after the wait.
    int wait_exit(std::chrono::milliseconds limit) {
        auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            if (exited()) return status_;
            std::this_thread::sleep_for(10ms);
        }
        return exited() ? status_ : -1;
    }
    bool exited() {
        if (pid_ <= 0) return true;
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) != pid_) return false;
        pid_ = -1;
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return true;
    }
    std::string stderr_text() {
        stderr_ += e2e::read_for(stderr_fd_, 10ms);
        return stderr_;
    }

  private:
    pid_t pid_ = -1;
    int status_ = -1;
    int stderr_fd_ = -1;
    std::string stderr_;
};

// A TCP socket listening on a free loopback port.
struct Listener {
    int fd = -1;
    int port = 0;
    Listener() {
        uint16_t chosen = 0;
        fd = e2e::listen_loopback(chosen);
        port = chosen;
    }
    ~Listener() {
        if (fd >= 0) close(fd);
    }
    int connect_to() const {
        int client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(uint16_t(port));
        if (connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            close(client);
            return -1;
        }
        return client;
    }
    // Waits a bounded time for the next connection.
    int accept_one() const {
        pollfd in = {fd, POLLIN, 0};
        if (poll(&in, 1, 5000) != 1) return -1;
        return accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
    }
};

struct Fd {
    int fd;
    explicit Fd(int value) : fd(value) {}
    ~Fd() {
        if (fd >= 0) close(fd);
    }
};

// The caller's side of a whole call on the test node: the welcome (whose
// 0xFF comes doubled when the door speaks telnet), the one screen, the
// any-key prompts, and the farewell; got holds what was read already.
void whole_call(int caller, Program& door, bool telnet, std::string got = {}) {
    ASSERT_TRUE(e2e::read_until(caller, got, "To Continue", DOOR_WAIT))
        << got << door.stderr_text();
    EXPECT_NE(got.find(telnet ? "marks \xFF\xFF here" : "marks \xFF here"), std::string::npos)
        << got;
    e2e::write_all(caller, " ");
    ASSERT_TRUE(e2e::read_until(caller, got, SCREEN_ONE_END, DOOR_WAIT)) << door.stderr_text();
    size_t after_screen = got.find(SCREEN_ONE_END);
    ASSERT_TRUE(e2e::read_until(caller, got, "To Continue", DOOR_WAIT, after_screen))
        << got.substr(got.size() - std::min<size_t>(got.size(), 300)) << door.stderr_text();
    e2e::write_all(caller, "x");
    ASSERT_TRUE(e2e::read_until(caller, got, "Returning to Line Test BBS.", DOOR_WAIT))
        << door.stderr_text();
    EXPECT_EQ(door.wait_exit(DOOR_WAIT), 0) << door.stderr_text();
}

struct GuestNode {
    e2e::Node node;
    std::string tmp = node.dir() + "/tmp";
    GuestNode() { fs::create_directories(tmp); }
    std::map<std::string, std::string> env() const {
        return {{"TAVMER", e2e::door_binary()}, {"TMPDIR", tmp}};
    }
    // The wrapper's drop directory is gone once the call is over.
    bool tmp_empty() const { return fs::is_empty(tmp); }
};

struct SocketSample {
    const char* file;
    // The program and its arguments, as the daemon reads them from the file.
    std::vector<std::string> (*command)(const std::string& path);
};

void PrintTo(const SocketSample& sample, std::ostream* out) {
    *out << sample.file;
}

std::vector<std::string> inetd_command(const std::string& path) {
    std::vector<std::string> fields = words_of(first_entry(path));
    if (fields.size() < 7) return {};
    EXPECT_EQ(fields[1], "stream");
    EXPECT_EQ(fields[3], "nowait");
    EXPECT_NE(fields[4], "root") << "the door must not run as root";
    // The server's path, then its arguments after argv[0].
    std::vector<std::string> command = {fields[5]};
    command.insert(command.end(), fields.begin() + 7, fields.end());
    EXPECT_EQ(fields[6], fs::path(fields[5]).filename());
    return command;
}

std::vector<std::string> xinetd_command(const std::string& path) {
    EXPECT_EQ(setting_of(path, "wait"), "no");
    EXPECT_NE(setting_of(path, "user"), "root") << "the door must not run as root";
    EXPECT_FALSE(setting_of(path, "user").empty());
    std::vector<std::string> command = {setting_of(path, "server")};
    for (const std::string& word : words_of(setting_of(path, "server_args")))
        command.push_back(word);
    return command;
}

class SuperServerSample : public testing::TestWithParam<SocketSample> {};

// inetd and xinetd: the accepted socket is standard input and output.
TEST_P(SuperServerSample, ServesATelnetCallerOnStandardInputAndOutput) {
    e2e::FastClock fast_clock;  // the farewell's pauses pass ten times as fast
    GuestNode guest;
    std::vector<std::string> command = local_words(GetParam().command(EXAMPLES + GetParam().file),
                                                   guest.node.dir() + "/TAVMER.CNF");
    ASSERT_GE(command.size(), 2u) << GetParam().file;
    Listener listener;
    ASSERT_GE(listener.fd, 0);
    Fd caller(listener.connect_to());
    Fd accepted(listener.accept_one());
    ASSERT_GE(accepted.fd, 0);
    Program door(command, {{0, accepted.fd}, {1, accepted.fd}}, guest.env());
    close(accepted.fd);
    accepted.fd = -1;
    whole_call(caller.fd, door, true);
    EXPECT_TRUE(guest.tmp_empty());
}

INSTANTIATE_TEST_SUITE_P(Recipes, SuperServerSample,
                         testing::Values(SocketSample{"inetd.conf", inetd_command},
                                         SocketSample{"xinetd.d/tavmer", xinetd_command}),
                         [](const testing::TestParamInfo<SocketSample>& info) {
                             return std::string(info.param.file).rfind("inetd", 0) == 0 ? "inetd"
                                                                                        : "xinetd";
                         });

// The service's ExecStart, with the checks every sample unit must pass.
std::vector<std::string> unit_command(const std::string& service, const GuestNode& guest) {
    std::string user = setting_of(EXAMPLES + service, "User");
    EXPECT_TRUE(setting_of(EXAMPLES + service, "DynamicUser") == "yes" ||
                (!user.empty() && user != "root"))
        << service << " must not run the door as root";
    return local_words(words_of(setting_of(EXAMPLES + service, "ExecStart")),
                       guest.node.dir() + "/TAVMER.CNF");
}

// The sysop can reach the door a unit runs: a fixed user to attach as (not
// a dynamic one nobody can be), the guest's node and the list of running
// doors in /run/tavmer (RuntimeDirectory=), not in the unit's private /tmp.
TEST(SystemdSample, UnitsRunAsAFixedUserWithTheirNodesInTheRuntimeDirectory) {
    for (const char* service : {"systemd/tavmer@.service", "systemd/tavmer-listen.service"}) {
        SCOPED_TRACE(service);
        std::string path = EXAMPLES + service;
        EXPECT_EQ(setting_of(path, "DynamicUser"), "");
        EXPECT_EQ(setting_of(path, "User"), "tavmer");
        EXPECT_EQ(setting_of(path, "RuntimeDirectory"), "tavmer");
        EXPECT_EQ(setting_of(path, "RuntimeDirectoryMode"), "0700");
        EXPECT_EQ(setting_of(path, "RuntimeDirectoryPreserve"), "yes");
        EXPECT_EQ(setting_of(path, "Environment"), "TMPDIR=/run/tavmer");
    }
}

TEST(SystemdSample, AcceptYesServesTheAcceptedSocketAsFdThree) {
    e2e::FastClock fast_clock;  // the farewell's pauses pass ten times as fast
    ASSERT_EQ(setting_of(EXAMPLES + "systemd/tavmer.socket", "Accept"), "yes");
    GuestNode guest;
    std::vector<std::string> command = unit_command("systemd/tavmer@.service", guest);
    ASSERT_FALSE(command.empty());
    Listener listener;
    Fd caller(listener.connect_to());
    Fd accepted(listener.accept_one());
    ASSERT_GE(accepted.fd, 0);
    auto env = guest.env();
    env["LISTEN_FDS"] = "1";
    Program door(command, {{3, accepted.fd}}, env, true);
    close(accepted.fd);
    accepted.fd = -1;
    whole_call(caller.fd, door, true);
    EXPECT_TRUE(guest.tmp_empty());
}

TEST(SystemdSample, AcceptNoServesOneCallerFromTheListeningSocket) {
    e2e::FastClock fast_clock;  // the farewell's pauses pass ten times as fast
    ASSERT_EQ(setting_of(EXAMPLES + "systemd/tavmer-listen.socket", "Accept"), "no");
    GuestNode guest;
    std::vector<std::string> command = unit_command("systemd/tavmer-listen.service", guest);
    ASSERT_FALSE(command.empty());
    Listener listener;
    auto env = guest.env();
    env["LISTEN_FDS"] = "1";
    Program door(command, {{3, listener.fd}}, env, true);
    // The caller is queued on the listening socket until the door accepts it.
    Fd caller(listener.connect_to());
    close(listener.fd);
    listener.fd = -1;
    // The door accepts the one caller from it and greets at once.
    std::string got;
    bool greeted = e2e::read_until(caller.fd, got, "Welcome", 5s);
    ASSERT_TRUE(greeted) << got << door.stderr_text();
    whole_call(caller.fd, door, true, got);
}

// ENiGMA's io: socket: the host listens on a port and the door connects to it.
TEST(ConnectWrapper, ConnectsToTheHostsPortAndServesTheCallerThere) {
    e2e::FastClock fast_clock;  // the farewell's pauses pass ten times as fast
    if (access("/bin/bash", X_OK) != 0) GTEST_SKIP() << "bash is not installed";
    e2e::Node node;
    Listener host;
    ASSERT_GE(host.fd, 0);
    Program door({"/bin/bash", EXAMPLES + "tavmer-connect", std::to_string(host.port),
                  "--drop=" + node.dir() + "/drop/DOOR.SYS", node.dir() + "/TAVMER.CNF"},
                 {}, {{"TAVMER", e2e::door_binary()}}, false, node.dir());
    Fd caller(host.accept_one());
    ASSERT_GE(caller.fd, 0) << door.stderr_text();
    whole_call(caller.fd, door, false);
}

// Magicka and Talisman: the node as the first argument, the socket as the second.
TEST(MagickaWrapper, ServesTheSocketItIsGivenWithTheNodesDropFile) {
    e2e::FastClock fast_clock;  // the farewell's pauses pass ten times as fast
    e2e::Node node;
    node.write("node3/door.sys", read_text(node.dir() + "/drop/DOOR.SYS"));
    int ends[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    Fd caller(ends[0]);
    Fd door_end(ends[1]);
    Program door({EXAMPLES + "tavmer-magicka", "3", "7"}, {{7, door_end.fd}},
                 {{"TAVMER", e2e::door_binary()},
                  {"TAVMER_BBS", node.dir()},
                  {"TAVMER_CONFIG", node.dir() + "/TAVMER.CNF"}});
    close(door_end.fd);
    door_end.fd = -1;
    whole_call(caller.fd, door, true);
}

TEST(GuestWrapper, RefusesANodeThatIsNotANumber) {
    GuestNode guest;
    auto env = guest.env();
    env["TAVMER_NODE"] = "1\r\nCOM0:";
    Program door({EXAMPLES + "tavmer-guest", guest.node.dir() + "/TAVMER.CNF", "--line=stdio"}, {},
                 env);
    EXPECT_EQ(door.wait_exit(DOOR_WAIT), 2);
    EXPECT_NE(door.stderr_text().find("is not a number"), std::string::npos);
    EXPECT_TRUE(guest.tmp_empty());
}

// Under inetd standard error is the caller's socket: the wrapper's word
// for the sysop does not go there.
TEST(GuestWrapper, TellsTheSysopNothingOnTheCallersSocket) {
    GuestNode guest;
    auto env = guest.env();
    env["TAVMER_NODE"] = "one";
    Listener listener;
    Fd caller(listener.connect_to());
    Fd accepted(listener.accept_one());
    ASSERT_GE(accepted.fd, 0);
    Program door({EXAMPLES + "tavmer-guest", guest.node.dir() + "/TAVMER.CNF", "--line=stdio"},
                 {{0, accepted.fd}, {1, accepted.fd}, {2, accepted.fd}}, env);
    close(accepted.fd);
    accepted.fd = -1;
    EXPECT_EQ(door.wait_exit(DOOR_WAIT), 2);
    EXPECT_EQ(e2e::read_for(caller.fd, 200ms), "");
}

}  // namespace
