// Ctrl-C at the sysop's own terminal while the door runs headless (no view,
// the terminal cooked): the kernel's interrupt is ignored, while the same
// signal sent from outside still ends the call.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "e2e/e2e_support.h"

namespace {

using e2e::milliseconds;

// The door with the pty's slave as its controlling terminal and standard
// input, standard output elsewhere (so it draws no view), and the caller
// on descriptor 3.
pid_t start_on_terminal(const e2e::Node& node, int caller_end, int& master) {
    pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid == 0) {
        if (chdir(node.dir().c_str()) != 0) _exit(120);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(caller_end, 3);
        execl(TAVMER_BINARY, TAVMER_BINARY, "--line=fd:3", static_cast<char*>(nullptr));
        _exit(121);
    }
    return pid;
}

int wait_status(pid_t pid, milliseconds limit) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::this_thread::sleep_for(milliseconds(20));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
}

TEST(SysopBreak, CtrlCAtTheTerminalIsIgnoredButAnInterruptFromOutsideEndsTheCall) {
    e2e::Node node;
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    int master = -1;
    pid_t pid = start_on_terminal(node, pair[1], master);
    ASSERT_GT(pid, 0);
    close(pair[1]);

    std::string got;
    ASSERT_TRUE(e2e::read_until(pair[0], got, e2e::ANY_KEY_PROMPT, milliseconds(5000))) << got;
    e2e::write_all(master, "\x03");  // the terminal's interrupt character
    std::this_thread::sleep_for(milliseconds(500));
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, WNOHANG), 0) << "Ctrl-C at the terminal ended the door";

    kill(pid, SIGINT);
    EXPECT_EQ(wait_status(pid, milliseconds(5000)), 157);
    close(pair[0]);
    close(master);
}

}  // namespace
