// --charset=auto against real clients: the door waits for a telnet caller,
// a client in a tmux pane (or GNU screen in one) calls it, and the call
// log says what the probe found. The pane shows nothing of the probe, and
// the welcome screen arrives in the set chosen. A client that never
// answers is CP437 after the one second. docs/terminals.md has the table.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "e2e/e2e_caller.h"
#include "e2e/tmux_pane.h"

namespace {

using namespace std::chrono_literals;

// A caller with ANSI (DOOR.SYS line 20 "GR"), and a welcome frame.
void ansi_node(e2e::Node& node) {
    std::string sys = e2e::read_file(node.dir() + "/drop/DOOR.SYS");
    size_t at = sys.find("\r\nNG\r\n");
    if (at != std::string::npos) sys.replace(at, 6, "\r\nGR\r\n");
    node.write("drop/DOOR.SYS", sys);
    node.write("welcome", "\xc9\xcd\xcd\xbb Welcome\r\n");
}

int announced_port(e2e::Door& door) {
    const std::string announce = "tavmer: listening on 127.0.0.1:";
    if (!door.stderr_until(announce, e2e::CALLER_WAIT)) return -1;
    if (!door.stderr_until("\n", e2e::CALLER_WAIT)) return -1;
    const std::string& text = door.stderr_text();
    return std::stoi(text.substr(text.find(announce) + announce.size()));
}

bool installed(const std::string& program) {
    return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

// The log's charset line, once it is there.
std::string charset_line(const std::string& log_path, std::chrono::milliseconds limit) {
    std::string line;
    e2e::wait_for(
        [&] {
            std::string log = e2e::read_file(log_path);
            size_t at = log.find("charset ");
            if (at == std::string::npos) return false;
            line = log.substr(at, log.find('\n', at) - at);
            return true;
        },
        limit);
    return line;
}

struct Client {
    const char* name;
    const char* program;  // must be installed, else the case is skipped
    std::string command;  // %P: the door's port
    const char* lang;     // the tmux server's and the client's locale
    bool utf8;            // what the probe is to find
};

class RealClient : public testing::TestWithParam<Client> {};

TEST_P(RealClient, TheProbeFindsItsCharacterSetAndLeavesNothing) {
    const Client& c = GetParam();
    if (!e2e::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
    if (!installed(c.program)) GTEST_SKIP() << c.program << " is not installed";
    e2e::Node node;
    ansi_node(node);
    const std::string log = node.dir() + "/calls.log";
    e2e::Door door(node, {"--line=listen:0", "--charset=auto", "--log=" + log}, {});
    int port = announced_port(door);
    ASSERT_GT(port, 0) << door.stderr_text();
    std::string command = c.command;
    command.replace(command.find("%P"), 2, std::to_string(port));
    // The pane's server takes the locale from its environment.
    setenv("LANG", c.lang, 1);
    setenv("LC_ALL", c.lang, 1);
    e2e::TmuxPane pane("env LANG=" + std::string(c.lang) + " LC_ALL=" + c.lang + " " + command, 80,
                       25);
    unsetenv("LC_ALL");
    unsetenv("LANG");
    ASSERT_TRUE(pane.started());
    std::string line = charset_line(log, 10s);
    EXPECT_EQ(line.rfind(c.utf8 ? "charset utf8, found by --charset=auto: the terminal answered "
                                  "column 2"
                                : "charset cp437, found by --charset=auto: the terminal answered "
                                  "column 3",
                         0),
              0u)
        << line << "\n"
        << pane.text();
    ASSERT_TRUE(e2e::wait_for([&] { return e2e::contains(pane.text(), "Press [Any Key]"); }))
        << pane.text();
    std::string screen = pane.text();
    // The frame in the set chosen: the UTF-8 glyphs, or GNU screen's own
    // rendering of bytes it does not read as UTF-8 (never the glyphs).
    EXPECT_EQ(e2e::contains(screen, "\u2554\u2550\u2550\u2557 Welcome"), c.utf8) << screen;
    // Nothing of the probe is left: not its character, not its request.
    for (const char* left : {"\u00e9", "6n", "\u00c3", "\u251c\u2310", "1;2R", "1;3R"})
        EXPECT_FALSE(e2e::contains(screen, left)) << left << "\n" << screen;
}

INSTANTIATE_TEST_SUITE_P(
    Clients, RealClient,
    testing::Values(Client{"telnet_utf8_tmux", "telnet", "telnet 127.0.0.1 %P", "C.UTF-8", true},
                    // tmux reads every pane as UTF-8, whatever its locale: it answers 2.
                    Client{"telnet_lang_c_tmux", "telnet", "telnet 127.0.0.1 %P", "C", true},
                    Client{"plink", "plink", "plink -telnet -P %P 127.0.0.1", "C.UTF-8", true},
                    Client{"ckermit", "kermit", "kermit -J 127.0.0.1 %P", "C.UTF-8", true},
                    // GNU screen in the C locale reads bytes as bytes: it answers 3.
                    Client{"screen_lang_c", "screen", "screen -q telnet 127.0.0.1 %P", "C", false}),
    [](const testing::TestParamInfo<Client>& info) { return std::string(info.param.name); });

// A client that never answers (a script that only reads, as any terminal
// without cursor reports): CP437 after one second, measured by the door.
TEST(ProbeE2e, AClientThatNeverAnswersIsCp437AfterOneSecond) {
    e2e::Node node;
    ansi_node(node);
    const std::string log = node.dir() + "/calls.log";
    e2e::Door door(node, {"--line=listen:0", "--charset=auto", "--log=" + log}, {});
    int port = announced_port(door);
    ASSERT_GT(port, 0) << door.stderr_text();
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    auto start = std::chrono::steady_clock::now();
    std::string got;
    ASSERT_TRUE(e2e::read_until(fd, got, "\x1b[6n", 5s));
    ASSERT_TRUE(e2e::read_until(fd, got, "\r\x1b[K", 5s));
    auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, 950ms);
    EXPECT_LT(waited, 2500ms);
    std::string line = charset_line(log, 5s);
    const std::string said =
        "charset cp437, found by --charset=auto: no answer to the cursor position request in ";
    ASSERT_EQ(line.rfind(said, 0), 0u) << line;
    int ms = std::atoi(line.c_str() + said.size());
    EXPECT_GE(ms, 1000) << line;
    EXPECT_LT(ms, 1100) << line;
    // CP437 bytes follow: the frame as it is in the file.
    EXPECT_TRUE(e2e::read_until(fd, got, "\xc9\xcd\xcd\xbb Welcome", 5s)) << got;
    close(fd);
}

// The caller's typing during the probe, read by the host while the probe
// waits: kept in order before the report, which comes in two pieces, and
// read as the set chosen. A node without a welcome screen, whose display would throw
// type-ahead away: the kept Space answers the first pause.
TEST(ProbeE2e, TypingDuringTheProbeReachesTheFirstPrompt) {
    e2e::Node node;
    ansi_node(node);
    std::filesystem::remove(node.dir() + "/welcome");
    const std::string log = node.dir() + "/calls.log";
    e2e::Door door(node, {"--line=listen:0", "--charset=auto", "--log=" + log}, {});
    int port = announced_port(door);
    ASSERT_GT(port, 0) << door.stderr_text();
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    std::string got;
    ASSERT_TRUE(e2e::read_until(fd, got, "\x1b[6n", 5s));
    // e with acute in UTF-8 (no key for the pause) and a Space typed, then
    // the terminal's report in two pieces, 20 ms apart.
    e2e::write_all(fd, "\xc3\xa9 ");
    std::this_thread::sleep_for(20ms);
    e2e::write_all(fd, "\x1b[1;");
    std::this_thread::sleep_for(20ms);
    e2e::write_all(fd, "2R");
    EXPECT_TRUE(e2e::read_until(fd, got, e2e::SCREEN_ONE_START, 5s)) << got;
    EXPECT_EQ(charset_line(log, 5s).rfind("charset utf8, found by --charset=auto: the terminal "
                                          "answered column 2",
                                          0),
              0u);
    close(fd);
}

}  // namespace
