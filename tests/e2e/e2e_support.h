// Running the real door for end-to-end tests: a node directory of its own,
// the binary started on a line the test holds the other end of, and small
// helpers to talk to it as its caller.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace e2e {

using std::chrono::milliseconds;

// $XDG_RUNTIME_DIR of this test process and the doors it starts: a fresh
// directory, so that they list themselves (tavmer --nodes) there alone.
const std::string& runtime_dir();

// The last line of the caller's first screen and the prompt after it.
constexpr const char* WELCOME_END = "marks \xFF here\r\n";
constexpr const char* ANY_KEY_PROMPT = "Press [Any Key] To Continue ";
// Screen one is large, so that a caller who goes away finds the door
// still sending it.
constexpr const char* SCREEN_ONE_START = "Screen one\r\n";
constexpr const char* SCREEN_ONE_END = "End of screen one\r\n";

// A BBS node in a temporary directory: TAVMER.CNF, the drop directory with
// DOOR.SYS naming the port given, a welcome screen and a list of one screen.
class Node {
  public:
    explicit Node(const std::string& port = "COM1:");
    ~Node();
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    const std::string& dir() const { return dir_; }
    void write(const std::string& name, const std::string& bytes) const;

  private:
    std::string dir_;
};

// A descriptor the door starts with: the test's source put at target, or
// target closed when source is -1.
struct ChildFd {
    int target;
    int source;
};

// A system log of the test's own, so that a test can read what the door
// sent to syslog(3): a datagram socket at /dev/log in a private mount
// namespace (the test's directory bound over /dev) that the door is
// started in. The machine's own /dev is never touched.
class SystemLog {
  public:
    SystemLog();
    ~SystemLog();
    SystemLog(const SystemLog&) = delete;
    SystemLog& operator=(const SystemLog&) = delete;

    // Whether this process may make a private mount namespace at all.
    static bool usable();
    // In the forked child, before exec (system calls only); false when
    // the namespace could not be made.
    bool enter() const;
    // Takes messages until one holds text; false on time-out.
    bool until(const std::string& text, milliseconds limit);
    // Every message taken so far, each "<PRI>stamp tavmer[PID]: text".
    std::string all(milliseconds settle = milliseconds(0));

  private:
    std::string dir_;
    int fd_ = -1;
    std::string messages_;
};

// The door running in the node's directory. Standard input and output are
// /dev/null unless fds say otherwise; standard error is kept for the test.
// With a system log the door runs in its namespace. With run_as (a test
// run as root) the door runs as that user id, with the group id of the
// same number and no other groups.
class Door {
  public:
    Door(const Node& node, const std::vector<std::string>& args, const std::vector<ChildFd>& fds,
         const SystemLog* system_log = nullptr, int run_as = -1);
    ~Door();
    Door(const Door&) = delete;
    Door& operator=(const Door&) = delete;

    pid_t pid() const { return pid_; }
    // Its exit status (0 to 255); -1 when it did not end in time (it is
    // killed then) or died of a signal.
    int wait_exit(milliseconds limit);
    // The signal it died of, once wait_exit has seen it end so; else 0.
    int end_signal() const { return end_signal_; }
    // Reads standard error until it holds text.
    bool stderr_until(const std::string& text, milliseconds limit);
    const std::string& stderr_text() const { return stderr_; }
    // User and system CPU time used so far.
    double cpu_seconds() const;
    // The times its threads have slept so far (voluntary context switches),
    // summed; once wait_exit has seen it end, the whole run's.
    long sleeps() const;
    // The threads it runs now.
    int threads() const;

  private:
    void gone();

    pid_t pid_ = -1;
    pid_t reaped_ = -1;
    long sleeps_at_end_ = 0;
    bool fast_clock_ = false;
    int end_signal_ = 0;
    int stderr_fd_ = -1;
    std::string stderr_;
};

// Reads fd into got until it holds needle at or after from; false on
// time-out or end of file.
bool read_until(int fd, std::string& got, const std::string& needle, milliseconds limit,
                size_t from = 0);
// Everything that arrives on fd within the time.
std::string read_for(int fd, milliseconds time);
void write_all(int fd, const std::string& bytes);
// The whole file, empty when it cannot be read.
std::string read_file(const std::string& path);
// A TCP socket listening on 127.0.0.1 at a port the system picks (set in
// port); -1 when it cannot be made.
int listen_loopback(uint16_t& port);
// How often part occurs in text.
int count_of(const std::string& text, const std::string& part);

}  // namespace e2e
