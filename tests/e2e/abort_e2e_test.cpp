// A screen on its way to the caller, on every kind of line: Ctrl-K or
// Ctrl-X stops it at once (no more arrives than the line needs in flight),
// the any-key prompt after it waits for a key of its own, keys typed while
// the screen runs never reach that prompt, and a caller who reads slowly
// is not taken for one who reads nothing.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "e2e/e2e_caller.h"
#include "e2e/fast_clock.h"

namespace {

using namespace std::chrono_literals;
using e2e::caller_line;
using clock_type = std::chrono::steady_clock;

constexpr int LOST_CARRIER_STATUS = 157;
constexpr auto DOOR_WAIT = 15s;
constexpr const char* CLOSING = "That Concludes This Tavmer Presentation.";
constexpr int SCREEN_LINES = 4000;  // screen one, as e2e::Node writes it
// What may still reach the caller after an abort key at line 300: the
// chunks in flight (a few KiB) and what the kernel of a line the door
// cannot read holds; the screen's remaining 3700 lines (200 KB) never.
constexpr int LINES_AFTER_ABORT_MOST = 1000;

std::string screen_line(int number) {
    return "line " + std::to_string(number) + ": the quick brown fox jumps over the lazy dog\r\n";
}

// The test's end of the line, read as it comes, with a search that does
// not look at the same bytes twice.
class Reader {
  public:
    explicit Reader(int fd) : fd_(fd) {}

    // Reads until text arrives after from (at most `most` bytes a read);
    // false on time-out or end of file.
    bool until(const std::string& text, size_t from, std::chrono::milliseconds limit = DOOR_WAIT,
               size_t most = sizeof(Reader::buffer_)) {
        auto deadline = clock_type::now() + limit;
        size_t look = from;
        while (got_.find(text, look) == std::string::npos) {
            if (got_.size() + 1 > text.size()) look = std::max(look, got_.size() + 1 - text.size());
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock_type::now());
            if (left <= 0ms || !read_some(int(left.count()), most)) return false;
        }
        return true;
    }
    // Everything that comes within the time.
    void read_for(std::chrono::milliseconds time) {
        auto deadline = clock_type::now() + time;
        for (;;) {
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock_type::now());
            if (left <= 0ms || !read_some(int(left.count()), sizeof buffer_)) return;
        }
    }
    // At most count bytes, if some come within the wait.
    bool read_up_to(size_t count, int wait_ms) { return read_some(wait_ms, count); }
    size_t find(const std::string& text, size_t from = 0) const { return got_.find(text, from); }
    const std::string& got() const { return got_; }

  private:
    bool read_some(int wait_ms, size_t most) {
        pollfd in = {fd_, POLLIN, 0};
        int ready = poll(&in, 1, wait_ms);
        if (ready < 0) return errno == EINTR;
        if (ready == 0) return true;
        ssize_t n = read(fd_, buffer_, std::min(most, sizeof buffer_));
        if (n > 0) got_.append(buffer_, size_t(n));
        return n > 0 || (n < 0 && (errno == EAGAIN || errno == EINTR));
    }

    int fd_;
    std::string got_;
    char buffer_[65536];
};

// The lines of screen one that arrived from `from` on.
int screen_lines_in(const std::string& text, size_t from) {
    return e2e::count_of(text.substr(from), ": the quick brown fox jumps over the lazy dog\r\n");
}

// The caller at screen one's first line, the welcome's prompt answered.
std::unique_ptr<e2e::Caller> at_screen_one(const e2e::Node& node, caller_line kind, Reader*& reader,
                                           std::unique_ptr<Reader>& holder,
                                           const std::vector<std::string>& args = {}) {
    auto caller = e2e::call_on(node, kind, args);
    if (!caller) return nullptr;
    holder = std::make_unique<Reader>(caller->from_door);
    reader = holder.get();
    if (!reader->until(e2e::ANY_KEY_PROMPT, 0)) return nullptr;
    caller->send(caller->enter());
    return caller;
}

// The any-key prompt after the screen waits for a key: nothing of the
// closing comes on its own, and a key brings it.
void expect_prompt_waits(e2e::Caller& caller, Reader& reader, size_t prompt_at) {
    reader.read_for(1500ms);
    EXPECT_EQ(reader.find(CLOSING, prompt_at), std::string::npos)
        << "the prompt after the screen was answered by a key typed during it";
    caller.send(" ");
    EXPECT_TRUE(reader.until(CLOSING, prompt_at)) << reader.got().substr(prompt_at);
    EXPECT_EQ(caller.door->wait_exit(DOOR_WAIT), 0) << caller.door->stderr_text();
}

struct AbortCase {
    caller_line kind;
    char key;
    // A UTF-8 caller, whose screen the line encodes as it queues it.
    bool utf8 = false;
};

std::string abort_case_name(const testing::TestParamInfo<AbortCase>& info) {
    return std::string(e2e::caller_line_name(info.param.kind)) +
           (info.param.key == '\x0b' ? "_CtrlK" : "_CtrlX") + (info.param.utf8 ? "_Utf8" : "");
}

class AbortKey : public testing::TestWithParam<AbortCase> {};

// Pressed as soon as line 300 of the 4000 has arrived: what is in flight
// still arrives, a few dozen lines, then the any-key prompt, which waits.
TEST_P(AbortKey, StopsTheScreenAtOnceAndThePromptAfterItWaits) {
    AbortCase c = GetParam();
    e2e::Node node;
    Reader* reader = nullptr;
    std::unique_ptr<Reader> holder;
    std::vector<std::string> args;
    if (c.utf8) args.push_back("--charset=utf8");
    auto caller = at_screen_one(node, c.kind, reader, holder, args);
    ASSERT_TRUE(caller);
    const std::string line_300 = screen_line(300);
    ASSERT_TRUE(reader->until(line_300, 0));
    caller->send(std::string(1, c.key));
    // What had come with line 300 (the rest of that read) and what came
    // after the key was sent.
    size_t sent_at = reader->got().size();
    size_t key_at = reader->find(line_300) + line_300.size();
    ASSERT_TRUE(reader->until(e2e::ANY_KEY_PROMPT, key_at)) << reader->got().size();
    size_t prompt_at = reader->find(e2e::ANY_KEY_PROMPT, key_at);
    int after = screen_lines_in(reader->got().substr(0, prompt_at), key_at);
    std::printf("%s: %d lines (%zu bytes) after line 300, %zu bytes after the key was sent\n",
                abort_case_name({c, 0}).c_str(), after, prompt_at - key_at,
                prompt_at > sent_at ? prompt_at - sent_at : 0);
    RecordProperty("lines_after_abort", after);
    EXPECT_LT(after, LINES_AFTER_ABORT_MOST);
    EXPECT_EQ(reader->find(e2e::SCREEN_ONE_END), std::string::npos);
    // What did arrive is the screen unchanged up to where it stopped.
    std::string first_lines;
    for (int i = 0; i <= 300; ++i)
        first_lines += screen_line(i);
    size_t start = reader->find(screen_line(0));
    ASSERT_NE(start, std::string::npos);
    EXPECT_EQ(reader->got().compare(start, first_lines.size(), first_lines), 0);
    expect_prompt_waits(*caller, *reader, prompt_at);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, AbortKey,
    testing::Values(AbortCase{caller_line::socketpair, '\x0b'},
                    AbortCase{caller_line::socketpair, '\x18'},
                    AbortCase{caller_line::telnet, '\x0b'}, AbortCase{caller_line::telnet, '\x18'},
                    AbortCase{caller_line::stdio, '\x0b'}, AbortCase{caller_line::stdio, '\x18'},
                    AbortCase{caller_line::pty, '\x0b'}, AbortCase{caller_line::pty, '\x18'},
                    AbortCase{caller_line::socketpair, '\x0b', true},
                    AbortCase{caller_line::telnet, '\x0b', true}),
    abort_case_name);

struct TypedCase {
    caller_line kind;
    int at_line;
};

std::string typed_case_name(const testing::TestParamInfo<TypedCase>& info) {
    return std::string(e2e::caller_line_name(info.param.kind)) + "_at_line_" +
           std::to_string(info.param.at_line);
}

class KeysDuringAScreen : public testing::TestWithParam<TypedCase> {};

// Keys typed while the screen arrives (a space among them, which would
// answer the prompt) are thrown away: the screen runs to its end and the
// any-key prompt after it waits for a key typed once it is there. Near the
// screen's end the door has written it all while the caller, reading in
// small pieces from there on, is still taking it: the display lasts until
// he has it, as far as the line lets the door see (a Unix socket's queue
// and a pipe's).
TEST_P(KeysDuringAScreen, DoNotReachThePromptAfterIt) {
    TypedCase c = GetParam();
    e2e::Node node;
    Reader* reader = nullptr;
    std::unique_ptr<Reader> holder;
    auto caller = at_screen_one(node, c.kind, reader, holder);
    ASSERT_TRUE(caller);
    if (c.at_line > 3000) {
        ASSERT_TRUE(reader->until(screen_line(c.at_line - 200), 0));
        ASSERT_TRUE(reader->until(screen_line(c.at_line), 0, DOOR_WAIT, 64));
    }
    ASSERT_TRUE(reader->until(screen_line(c.at_line), 0));
    caller->send("a 1");
    caller->send(caller->enter());
    ASSERT_TRUE(reader->until(e2e::SCREEN_ONE_END, 0)) << reader->got().size();
    size_t end = reader->find(e2e::SCREEN_ONE_END);
    EXPECT_EQ(screen_lines_in(reader->got().substr(0, end), 0), SCREEN_LINES);
    ASSERT_TRUE(reader->until(e2e::ANY_KEY_PROMPT, end));
    expect_prompt_waits(*caller, *reader, reader->find(e2e::ANY_KEY_PROMPT, end));
}

INSTANTIATE_TEST_SUITE_P(
    Lines, KeysDuringAScreen,
    testing::Values(TypedCase{caller_line::socketpair, 300}, TypedCase{caller_line::telnet, 300},
                    TypedCase{caller_line::stdio, 300}, TypedCase{caller_line::pty, 300},
                    TypedCase{caller_line::socketpair, 3990}, TypedCase{caller_line::stdio, 3990}),
    typed_case_name);

// The prompt's answer and Ctrl-K in one write: the abort drops what the
// screen queued, never the prompt's own erasing and the lines before the
// screen, which a caller who answered without Ctrl-K gets too.
class AbortTypedAhead : public testing::TestWithParam<caller_line> {};

TEST_P(AbortTypedAhead, KeepsWhatWasWrittenBeforeTheScreen) {
    caller_line kind = GetParam();
    e2e::Node node;
    std::string before_screen;
    {
        auto caller = e2e::call_on(node, kind);
        ASSERT_TRUE(caller);
        Reader reader(caller->from_door);
        ASSERT_TRUE(reader.until(e2e::ANY_KEY_PROMPT, 0));
        size_t answered =
            reader.find(e2e::ANY_KEY_PROMPT) + std::string(e2e::ANY_KEY_PROMPT).size();
        caller->send(caller->enter());
        ASSERT_TRUE(reader.until(e2e::SCREEN_ONE_START, answered));
        before_screen =
            reader.got().substr(answered, reader.find(e2e::SCREEN_ONE_START) - answered);
        caller->send("\x0b");
        ASSERT_TRUE(reader.until(e2e::ANY_KEY_PROMPT, answered));
        caller->send(" ");
        ASSERT_TRUE(reader.until(CLOSING, answered));
    }
    auto caller = e2e::call_on(node, kind);
    ASSERT_TRUE(caller);
    Reader reader(caller->from_door);
    ASSERT_TRUE(reader.until(e2e::ANY_KEY_PROMPT, 0));
    size_t answered = reader.find(e2e::ANY_KEY_PROMPT) + std::string(e2e::ANY_KEY_PROMPT).size();
    caller->send(caller->enter() + "\x0b");
    ASSERT_TRUE(reader.until(e2e::ANY_KEY_PROMPT, answered));
    EXPECT_EQ(reader.got().substr(answered, before_screen.size()), before_screen);
    expect_prompt_waits(*caller, reader, reader.find(e2e::ANY_KEY_PROMPT, answered));
}

INSTANTIATE_TEST_SUITE_P(Lines, AbortTypedAhead,
                         testing::Values(caller_line::socketpair, caller_line::telnet,
                                         caller_line::stdio),
                         [](const testing::TestParamInfo<caller_line>& info) {
                             return e2e::caller_line_name(info.param);
                         });

// A screen of 1 MiB, far more than any line holds.
std::string mebibyte_screen() {
    std::string text = "{";
    for (int i = 0; text.size() < (1u << 20); ++i)
        text += screen_line(i);
    return text + e2e::SCREEN_ONE_END;
}

// The door has not ended (it is not reaped here).
bool running(pid_t pid) {
    siginfo_t info = {};
    return waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
}

class SlowCaller : public testing::TestWithParam<caller_line> {};
class SilentCaller : public testing::TestWithParam<caller_line> {};

// 2400 bps: 240 bytes a second, for longer than the minute a caller who
// takes nothing is given. He is never taken for gone while he reads; his
// Ctrl-K then stops the screen, and what the door had in flight is little
// where it can see the line's queue. The door's clock runs fast, and he
// reads at 240 bytes a second of it for 75 of its seconds.
TEST_P(SlowCaller, ReadingAt240BytesASecondIsNeverHungUp) {
    caller_line kind = GetParam();
    e2e::FastClock clock;
    e2e::Node node;
    node.write("screen1", mebibyte_screen());
    Reader* reader = nullptr;
    std::unique_ptr<Reader> holder;
    auto caller = at_screen_one(node, kind, reader, holder);
    ASSERT_TRUE(caller);
    auto started = clock_type::now();
    while (clock.door(clock_type::now() - started) < 75s) {
        auto slot = clock_type::now() + clock.real(100ms);
        reader->read_up_to(24, 0);
        std::this_thread::sleep_until(slot);
    }
    // Still there: no ending yet, and the screen still coming.
    ASSERT_TRUE(running(caller->door->pid())) << caller->door->stderr_text();
    ASSERT_EQ(reader->find(e2e::SCREEN_ONE_END), std::string::npos);
    size_t read_so_far = reader->got().size();
    std::printf("%s: %zu bytes read in 75 s of the door's\n", e2e::caller_line_name(kind),
                read_so_far);
    EXPECT_GT(read_so_far, 75u * 200);
    // His Ctrl-K ends the screen: what was in flight comes, then the prompt.
    caller->send("\x0b");
    ASSERT_TRUE(reader->until(e2e::ANY_KEY_PROMPT, read_so_far, 60s));
    size_t after = reader->find(e2e::ANY_KEY_PROMPT, read_so_far) - read_so_far;
    std::printf("%s: %zu bytes after Ctrl-K\n", e2e::caller_line_name(kind), after);
    RecordProperty("bytes_after_abort", int(after));
    if (kind == caller_line::socketpair || kind == caller_line::stdio) {
        EXPECT_LT(after, 2048u);
    }
    expect_prompt_waits(*caller, *reader, read_so_far + after);
}

// A caller who reads nothing at all is lost after the minute: a minute
// of the door's clock, which runs fast here.
TEST_P(SilentCaller, ReadingNothingIsLostAfterAMinute) {
    caller_line kind = GetParam();
    e2e::FastClock clock;
    e2e::Node node;
    node.write("screen1", mebibyte_screen());
    Reader* reader = nullptr;
    std::unique_ptr<Reader> holder;
    auto caller = at_screen_one(node, kind, reader, holder);
    ASSERT_TRUE(caller);
    auto started = clock_type::now();
    EXPECT_EQ(caller->door->wait_exit(90s), LOST_CARRIER_STATUS) << caller->door->stderr_text();
    auto waited = clock.door(clock_type::now() - started);
    EXPECT_GE(waited, 59s);
    EXPECT_LT(waited, 75s);
}

// Not over TCP: once a slow caller's receive buffer is full, his kernel
// opens its window again only after he has read about a sixteenth of that
// buffer (some 16 KB at Linux's defaults, a minute at 240 bytes a second),
// and TCP tells the sender nothing of his reading before that; see
// docs/performance.md.
INSTANTIATE_TEST_SUITE_P(Lines, SlowCaller,
                         testing::Values(caller_line::socketpair, caller_line::stdio,
                                         caller_line::pty),
                         [](const testing::TestParamInfo<caller_line>& info) {
                             return e2e::caller_line_name(info.param);
                         });

INSTANTIATE_TEST_SUITE_P(Lines, SilentCaller,
                         testing::Values(caller_line::socketpair, caller_line::telnet,
                                         caller_line::stdio, caller_line::pty),
                         [](const testing::TestParamInfo<caller_line>& info) {
                             return e2e::caller_line_name(info.param);
                         });

}  // namespace
