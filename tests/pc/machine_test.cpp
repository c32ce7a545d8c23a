// The pieces that lean on the installed machine: the keyboard queue, the
// tick pause and standard output, on a fake machine with virtual ticks.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "pc/ansi_console.h"
#include "pc/idle_deadline.h"
#include "pc/keyboard.h"
#include "pc/machine.h"
#include "pc/screen.h"
#include "pc/std_streams.h"
#include "pc/video.h"

namespace {

// Time moves only in idle(), by `tick_step` ticks each call; keys can be
// scheduled to arrive at a given idle or poll.
class FakeMachine : public pc::Machine {
  public:
    uint32_t ticks = 0;
    uint32_t tick_step = 1;
    int idles = 0;
    int polls = 0;
    // Each pair is the number of an idle call, counted from 1, and the key that arrives during it.
    std::vector<std::pair<int, pc::Key>> keys_at_idle;
    std::vector<pc::Key> keys_at_poll;
    std::string stdout_bytes;

    int32_t calendar_time() override { return 0; }
    std::string time_of_day() override { return "00:00:00"; }
    uint32_t tick_count() override { return ticks; }
    pc::IdleDeadline deadline;  // what the last idle was told
    // The count goes up before the keys are matched, so a key scheduled at 3 arrives in the third
    // call. Taking the deadline here keeps what the waiting code asked for, for the test to look
    // at afterwards.
    void idle() override {
        ++idles;
        deadline = pc::idle_deadline_take();
        ticks += tick_step;
        for (const auto& [at, key] : keys_at_idle)
            if (at == idles) pc::kbd_push(key);
    }
    void poll() override {
        ++polls;
        for (const pc::Key& key : keys_at_poll)
            pc::kbd_push(key);
        // Emptied so that the keys arrive once, not again at each later poll.
        keys_at_poll.clear();
    }
    pc::Line* open_line(int) override { return nullptr; }
    int run_shell() override { return 0; }
    void set_break_ignored(bool) override {}
    void write_stdout(std::string_view bytes) override { stdout_bytes += bytes; }
    [[noreturn]] void exit(int code) override { std::exit(code); }
};

class MachineTest : public ::testing::Test {
  protected:
    FakeMachine fake;
    // The machine pointer and the keyboard queue live outside the fixture, so each test starts by
    // setting both.
    void SetUp() override {
        pc::install_machine(&fake);
        pc::kbd_clear();
    }
    // The fake dies with the fixture, so its pointer must not stay installed. Output is turned
    // back to the process because one test sends it to the console.
    void TearDown() override {
        pc::kbd_clear();
        pc::stdout_to_console(false);
        pc::install_machine(nullptr);
    }
};

TEST_F(MachineTest, KeyboardIsFirstInFirstOut) {
    pc::Key key;
    EXPECT_FALSE(pc::kbd_status(key));
    EXPECT_TRUE(pc::kbd_queue_empty());
    pc::kbd_push({'a', 0x1E});
    pc::kbd_push({0, pc::SCAN_F5});
    ASSERT_TRUE(pc::kbd_status(key));
    EXPECT_EQ(key.ascii, 'a');
    ASSERT_TRUE(pc::kbd_status(key));  // looking does not take it
    EXPECT_EQ(pc::kbd_read().ascii, 'a');
    // F5 was pushed with ascii 0, so only its scan code tells it from other keys without a
    // character.
    EXPECT_EQ(pc::kbd_read().scan, pc::SCAN_F5);
    EXPECT_TRUE(pc::kbd_queue_empty());
}

TEST_F(MachineTest, KeyboardStatusGathersInputFirst) {
    fake.keys_at_poll = {{'x', 0x2D}};
    pc::Key key;
    ASSERT_TRUE(pc::kbd_status(key));
    EXPECT_EQ(key.ascii, 'x');
    // The queue was empty, so the key can only have come from the poll that kbd_status made, and
    // one poll was enough.
    EXPECT_EQ(fake.polls, 1);
}

TEST_F(MachineTest, KeyboardReadWaitsInIdle) {
    fake.keys_at_idle = {{3, {'q', 0x10}}};
    // The queue is empty for two idles and the key comes in the third; the read returns then,
    // without a fourth.
    EXPECT_EQ(pc::kbd_read().ascii, 'q');
    EXPECT_EQ(fake.idles, 3);

    pc::kbd_push({'r', 0x13});
    EXPECT_EQ(pc::kbd_read().ascii, 'r');
    EXPECT_EQ(fake.idles, 3);  // a waiting key is taken without idling
}

TEST_F(MachineTest, FullKeyboardDropsNewKeysAndWrapsRound) {
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // Five keys more than the queue holds. The reads below must give 0, 1, 2 and so on up to
        // the queue's size: the oldest are kept and the last five are lost.
        for (int i = 0; i < pc::KEYBOARD_QUEUE_SIZE + 5; ++i)
            pc::kbd_push({uint8_t(i), 0});
        for (int i = 0; i < pc::KEYBOARD_QUEUE_SIZE; ++i)
            EXPECT_EQ(pc::kbd_read().ascii, i);
        EXPECT_TRUE(pc::kbd_queue_empty());
        pc::kbd_push({'z', 0});  // moves the ring's start for the next round
        EXPECT_EQ(pc::kbd_read().ascii, 'z');
    }
}

TEST_F(MachineTest, WaitTicksLastsItsTicksAndAlwaysIdles) {
    // The idles expected are n divided by step, rounded up. From tick 5 with step 3 and n 4 the
    // pause ends at 9: the clock goes 8, then 11, so two idles. From 0xFFFE four ticks end at
    // 0x10002, which a count cut to 16 bits would never reach.
    const struct {
        const char* what;
        uint32_t start, step;
        unsigned n;
        int idles;
    } cases[] = {
        {"no wait", 0, 1, 0, 0},
        {"one tick", 5, 1, 1, 1},
        {"eighteen ticks", 5, 1, 18, 18},
        {"a wake that finds several ticks gone counts them all", 5, 3, 4, 2},
        {"one wait for the whole pause", 5, 36, 36, 1},
        {"across a 16-bit wrap", 0xFFFE, 1, 4, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fake.ticks = c.start;
        fake.tick_step = c.step;
        fake.idles = 0;
        pc::wait_ticks(c.n);
        EXPECT_EQ(fake.idles, c.idles);
        // Each wait was told where the pause ends, not to wake at every tick.
        if (c.idles > 0) {
            EXPECT_TRUE(fake.deadline.pause);
            EXPECT_FALSE(fake.deadline.next_tick);
            EXPECT_EQ(fake.deadline.pause_end, c.start + c.n);
        }
    }
}

TEST_F(MachineTest, WaitTicksIgnoresIdlesWithoutATick) {
    // Half the idles see no tick: time is measured in ticks, not calls.
    struct SlowClock : FakeMachine {
        // Ticks come at idles 2, 4 and 6, so three ticks take six idles. This override neither
        // takes the deadline nor delivers keys.
        void idle() override {
            ++idles;
            if (idles % 2 == 0) ++ticks;
        }
    } slow;
    pc::install_machine(&slow);
    pc::wait_ticks(3);
    EXPECT_EQ(slow.idles, 6);
    // slow is a local, so the fixture's machine goes back in before it is destroyed; TearDown
    // still runs after that.
    pc::install_machine(&fake);
}

TEST_F(MachineTest, StdoutGoesToTheProcessThenToTheConsole) {
    pc::screen().clear();
    pc::video_set_handler(pc::video_bios);
    pc::console_reset();

    pc::stdout_printf("%s=%d\n", "code", 42);
    const std::string long_text(3000, 'L');
    pc::stdout_printf("<%s>", long_text.c_str());
    EXPECT_EQ(fake.stdout_bytes, "code=42\n<" + long_text + ">");

    pc::stdout_to_console(true);
    pc::stdout_printf("%-6s|%3d", "bar", 7);
    // The formatted text is ten characters; the eleventh is a blank cell from the clear, which
    // shows that nothing followed it.
    EXPECT_EQ(pc::screen().row_text(0).substr(0, 11), "bar   |  7 ");
    // "code=42\n" is 8 bytes and the angle brackets are 2 more. The size has not grown, so the
    // console text did not go to the process as well.
    EXPECT_EQ(fake.stdout_bytes.size(), long_text.size() + 10);
}

TEST(MachineDeathTest, NoMachineInstalledAbortsWithAMessage) {
    pc::install_machine(nullptr);
    // EXPECT_DEATH runs the call in a child process, so the abort does not end the test run. The
    // second argument is matched against the child's standard error.
    EXPECT_DEATH(pc::machine(), "no machine installed");
}

}  // namespace
