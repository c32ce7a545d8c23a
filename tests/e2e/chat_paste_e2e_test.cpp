// The sysop's paste in chat, end to end: a line of 76 characters pasted
// into the sysop's terminal (tmux's paste-buffer: one write) reaches the
// caller as one burst, one colour change in front of it, as 1804531 sent
// it. The keyboard queue holds 64 keys; the burst goes on as long as a
// local key waits, in the queue or still in the terminal. The same for an
// attached sysop's paste, whose keys wait in the socket.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "e2e/e2e_support.h"
#include "e2e/tmux_pane.h"

namespace {

using namespace std::chrono_literals;
using e2e::contains;
using e2e::quoted;
using e2e::wait_for;

constexpr auto DOOR_WAIT = 10s;
constexpr char GREEN[] = "\x1b[0;1;32m";
constexpr char GREETING_END[] = "Hi, This Is Sam\r\n\x07\r\n";

uint16_t free_port() {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    bind(fd, reinterpret_cast<sockaddr*>(&address), size);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    close(fd);
    return ntohs(address.sin_port);
}

int connect_to(uint16_t port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
        usleep(50000);
    }
    close(fd);
    return -1;
}

// A caller with ANSI, so that the chat's colours are sent.
void ansi_caller(const e2e::Node& node) {
    std::string drop = e2e::read_file(node.dir() + "/drop/DOOR.SYS");
    size_t at = drop.find("\r\nNG\r\n");
    if (at != std::string::npos) drop.replace(at, 6, "\r\nGR\r\n");
    node.write("drop/DOOR.SYS", drop);
}

// 76 characters, the chat's line, every one different from its neighbour.
std::string pasted_line() {
    std::string line;
    for (int i = 0; i < 76; ++i)
        line += char('A' + i % 26);
    return line;
}

// What the caller got of the chat: from the greeting's end on.
std::string chat_part(const std::string& got) {
    size_t at = got.find(GREETING_END);
    return at == std::string::npos ? "<no greeting>" : got.substr(at + sizeof GREETING_END - 1);
}

class ChatPaste : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!e2e::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
    }
    // The caller's side after the paste: the whole line, then Escape.
    void expect_one_burst(e2e::TmuxPane& typist, int caller, std::string& got) {
        typist.paste(pasted_line());
        EXPECT_TRUE(e2e::read_until(caller, got, pasted_line(), DOOR_WAIT)) << chat_part(got);
        got += e2e::read_for(caller, 300ms);
        std::string chat = chat_part(got);
        EXPECT_EQ(chat, GREEN + pasted_line()) << chat;
        EXPECT_EQ(e2e::count_of(chat, GREEN), 1) << chat;
    }
};

TEST_F(ChatPaste, TheLocalSysopsPasteIsOneBurst) {
    e2e::Node node;
    ansi_caller(node);
    uint16_t port = free_port();
    e2e::TmuxPane pane("cd " + quoted(node.dir()) + " && " + quoted(TAVMER_BINARY) +
                           " --line=listen:127.0.0.1:" + std::to_string(port) +
                           "; echo $? > status.txt; sleep 600",
                       80, 25);
    ASSERT_TRUE(pane.started());
    int caller = connect_to(port);
    ASSERT_GE(caller, 0);
    std::string got;
    ASSERT_TRUE(e2e::read_until(caller, got, "To Continue", DOOR_WAIT));
    ASSERT_TRUE(wait_for([&] { return contains(pane.text(), "Press [Any Key]"); })) << pane.text();
    pane.send_keys("F10");
    ASSERT_TRUE(e2e::read_until(caller, got, GREETING_END, DOOR_WAIT)) << got;
    expect_one_burst(pane, caller, got);
    pane.send_keys("Escape");
    close(caller);
}

TEST_F(ChatPaste, TheAttachedSysopsPasteIsOneBurst) {
    e2e::Node node;
    ansi_caller(node);
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    int caller = pair[0];
    e2e::Door door(node, {"--line=fd:3"}, {{3, pair[1]}});
    close(pair[1]);
    std::string got;
    ASSERT_TRUE(e2e::read_until(caller, got, "To Continue", DOOR_WAIT)) << door.stderr_text();
    e2e::TmuxPane view("cd " + quoted(node.dir()) + " && LC_ALL=C.UTF-8 " + quoted(TAVMER_BINARY) +
                           " --attach=drop; sleep 600",
                       80, 25);
    ASSERT_TRUE(view.started());
    ASSERT_TRUE(wait_for([&] { return contains(view.text(), "Press [Any Key]"); })) << view.text();
    view.send_keys("F10");
    ASSERT_TRUE(e2e::read_until(caller, got, GREETING_END, DOOR_WAIT)) << got;
    expect_one_burst(view, caller, got);
    view.send_keys("Escape");
    close(caller);
}

}  // namespace
