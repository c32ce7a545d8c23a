// Running the real door for end-to-end tests.
#include "e2e/e2e_support.h"

#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "e2e/fast_clock.h"

namespace e2e {

namespace fs = std::filesystem;
using clock = std::chrono::steady_clock;

namespace {

constexpr int SCREEN_ONE_LINES = 4000;  // about 256 KB, more than a pty or socket holds
constexpr int CHILD_FD_LIMIT = 1024;
constexpr int SCRATCH_FD_BASE = 100;

// The runtime directory of this test process: every door the tests start
// lists itself there (tavmer --nodes), never in the machine's own.
struct TestRuntimeDir {
    std::string path;
    TestRuntimeDir() {
        std::string pattern = "/tmp/tavmer-runtime-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) return;
        path = pattern;
        setenv("XDG_RUNTIME_DIR", path.c_str(), 1);
    }
    ~TestRuntimeDir() {
        std::error_code ignored;
        if (!path.empty()) fs::remove_all(path, ignored);
    }
};

TestRuntimeDir test_runtime_dir;

std::string door_sys(const std::string& port) {
    const char* lines[] = {
        "38400",
        "8",
        "1",
        "38400",
        "Y",
        "Y",
        "Y",
        "Y",
        "Lin Line",
        "Loopback",
        "555-000-1111",
        "555-000-2222",
        "SECRET",
        "30",
        "12",
        "12/22/26",
        "3600",
        "60",
        "NG",
        "24",
        "Y",
        "1,2,3",
        "1",
        "12/31/99",
        "1",
        "Y",
        "5",
        "17",
        "0",
        "9999",
        "01/01/70",
        "bbs",
        "bbs/gen",
        "Sam Sysop",
    };
    std::string text = port + "\r\n";
    for (const char* line : lines)
        text += std::string(line) + "\r\n";
    return text;
}

std::string screen_one() {
    std::string text = std::string("{") + SCREEN_ONE_START;
    for (int i = 0; i < SCREEN_ONE_LINES; ++i) {
        text += "line " + std::to_string(i) + ": the quick brown fox jumps over the lazy dog\r\n";
    }
    return text + SCREEN_ONE_END;
}

int remaining_ms(clock::time_point deadline) {
    auto left = std::chrono::duration_cast<milliseconds>(deadline - clock::now()).count();
    return left < 0 ? 0 : int(left);
}

// Reads what is there within the wait; false at end of file or error.
bool read_some(int fd, std::string& got, int wait_ms) {
    pollfd in = {fd, POLLIN, 0};
    int ready = poll(&in, 1, wait_ms);
    if (ready <= 0) return ready == 0 || errno == EINTR;
    char buffer[4096];
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) got.append(buffer, size_t(n));
    return n > 0 || (n < 0 && (errno == EAGAIN || errno == EINTR));
}

}  // namespace

const std::string& runtime_dir() {
    return test_runtime_dir.path;
}

Node::Node(const std::string& port) {
    std::string pattern = "/tmp/tavmer-lines-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    dir_ = pattern;
    write("TAVMER.CNF", "drop\r\nLine Test BBS\r\n0\r\n4\r\n3E8\r\n0\r\nLIST\r\n0\r\n0\r\n");
    write("drop/DOOR.SYS", door_sys(port));
    write("welcome", std::string("{Welcome to the line test\r\n") + WELCOME_END);
    write("screen1", screen_one());
    write("LIST", "screen1 9\r\n");
}

Node::~Node() {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
}

void Node::write(const std::string& name, const std::string& bytes) const {
    fs::path path = fs::path(dir_) / name;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

SystemLog::SystemLog() {
    std::string pattern = "/tmp/tavmer-syslog-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    dir_ = pattern;
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    std::string path = dir_ + "/log";
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        throw std::runtime_error("the test's log socket cannot be made");
}

SystemLog::~SystemLog() {
    if (fd_ >= 0) close(fd_);
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
}

bool SystemLog::usable() {
    pid_t probe = fork();
    if (probe == 0) {
        bool ok = unshare(CLONE_NEWNS) == 0 &&
                  mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    return probe > 0 && waitpid(probe, &status, 0) == probe && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

// Private first, so that the bind below is seen by this process alone.
bool SystemLog::enter() const {
    return unshare(CLONE_NEWNS) == 0 &&
           mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           mount(dir_.c_str(), "/dev", nullptr, MS_BIND, nullptr) == 0;
}

bool SystemLog::until(const std::string& text, milliseconds limit) {
    auto deadline = clock::now() + limit;
    for (;;) {
        char message[8192];
        ssize_t n;
        while ((n = recv(fd_, message, sizeof message, 0)) > 0)
            messages_.append(message, size_t(n)).push_back('\n');
        if (messages_.find(text) != std::string::npos) return true;
        if (clock::now() >= deadline) return false;
        pollfd in = {fd_, POLLIN, 0};
        poll(&in, 1, remaining_ms(deadline));
    }
}

std::string SystemLog::all(milliseconds settle) {
    until("\x01never\x01", settle);
    return messages_;
}

Door::Door(const Node& node, const std::vector<std::string>& args, const std::vector<ChildFd>& fds,
           const SystemLog* system_log, int run_as) {
    fast_clock_ = door_binary() != TAVMER_BINARY;
    std::vector<std::string> words = {door_binary()};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    std::vector<int> scratch(fds.size(), -1);  // the child must not allocate
    int err[2];
    if (pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        // Only calls that are safe between fork and exec from here on.
        if (chdir(node.dir().c_str()) != 0) _exit(120);
        if (run_as >= 0 && (setgroups(0, nullptr) != 0 ||
                            setresgid(gid_t(run_as), gid_t(run_as), gid_t(run_as)) != 0 ||
                            setresuid(uid_t(run_as), uid_t(run_as), uid_t(run_as)) != 0))
            _exit(121);
        int null = open("/dev/null", O_RDWR);
        dup2(null, STDIN_FILENO);
        dup2(null, STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        // Through scratch numbers first, so that no mapping overwrites the
        // source of another.
        for (size_t i = 0; i < fds.size(); ++i) {
            scratch[i] = fcntl(fds[i].source, F_DUPFD, SCRATCH_FD_BASE);
        }
        for (size_t i = 0; i < fds.size(); ++i) {
            if (fds[i].source < 0)
                close(fds[i].target);
            else
                dup2(scratch[i], fds[i].target);
        }
        // The door must hold no other copy of the test's ends, or closing
        // them would not hang up.
        for (int fd = STDERR_FILENO + 1; fd < CHILD_FD_LIMIT; ++fd) {
            bool mapped = false;
            for (const ChildFd& child : fds)
                mapped = mapped || child.target == fd;
            if (!mapped) close(fd);
        }
        if (system_log && !system_log->enter()) _exit(121);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(err[1]);
    stderr_fd_ = err[0];
    fcntl(stderr_fd_, F_SETFL, O_NONBLOCK);
}

Door::~Door() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        gone();
    }
    if (stderr_fd_ >= 0) close(stderr_fd_);
}

int Door::wait_exit(milliseconds limit) {
    auto deadline = clock::now() + limit;
    for (;;) {
        int status = 0;
        rusage usage = {};
        pid_t done = wait4(pid_, &status, WNOHANG, &usage);
        if (done == pid_) {
            sleeps_at_end_ = usage.ru_nvcsw;
            reaped_ = pid_;
            gone();
            read_some(stderr_fd_, stderr_, 0);
            if (WIFSIGNALED(status)) end_signal_ = WTERMSIG(status);
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        if (clock::now() >= deadline) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            gone();
            return -1;
        }
        read_some(stderr_fd_, stderr_, 10);
    }
}

// Reaped: what a fast clock left of it goes too.
void Door::gone() {
    if (fast_clock_) fast_clock_forget(pid_);
    pid_ = -1;
}

bool Door::stderr_until(const std::string& text, milliseconds limit) {
    auto deadline = clock::now() + limit;
    while (stderr_.find(text) == std::string::npos) {
        if (clock::now() >= deadline) return false;
        if (!read_some(stderr_fd_, stderr_, remaining_ms(deadline))) return false;
    }
    return true;
}

long Door::sleeps() const {
    if (pid_ < 0) return reaped_ >= 0 ? sleeps_at_end_ : 0;
    long total = 0;
    std::error_code error;
    for (const auto& task :
         fs::directory_iterator("/proc/" + std::to_string(pid_) + "/task", error)) {
        std::ifstream status(task.path() / "status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
                total += std::stol(line.substr(line.find(':') + 1));
    }
    return total;
}

int Door::threads() const {
    int count = 0;
    std::error_code error;
    for (auto it = fs::directory_iterator("/proc/" + std::to_string(pid_) + "/task", error);
         !error && it != fs::directory_iterator(); it.increment(error))
        ++count;
    return count;
}

double Door::cpu_seconds() const {
    std::ifstream in("/proc/" + std::to_string(pid_) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Fields after the command's closing parenthesis, from field 3 on;
    // utime and stime are fields 14 and 15.
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    long utime = 0;
    long stime = 0;
    for (int number = 3; number <= 15 && fields >> field; ++number) {
        if (number == 14) utime = std::stol(field);
        if (number == 15) stime = std::stol(field);
    }
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

bool read_until(int fd, std::string& got, const std::string& needle, milliseconds limit,
                size_t from) {
    auto deadline = clock::now() + limit;
    while (got.find(needle, from) == std::string::npos) {
        if (clock::now() >= deadline) return false;
        if (!read_some(fd, got, remaining_ms(deadline))) return false;
    }
    return true;
}

std::string read_for(int fd, milliseconds time) {
    auto deadline = clock::now() + time;
    std::string got;
    while (clock::now() < deadline && read_some(fd, got, remaining_ms(deadline))) {
    }
    return got;
}

void write_all(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw std::runtime_error("write to the door failed");
        done += size_t(n);
    }
}

int count_of(const std::string& text, const std::string& part) {
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos;
         at = text.find(part, at + part.size())) {
        ++count;
    }
    return count;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

int listen_loopback(uint16_t& port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        listen(fd, 4) != 0 || getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        if (fd >= 0) close(fd);
        return -1;
    }
    port = ntohs(address.sin_port);
    return fd;
}

}  // namespace e2e
