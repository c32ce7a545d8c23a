// The scenario harness against small door loops of the tests' own: virtual
// time, the scripted caller and sysop, stalls, crashes and the transcript.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "pc/ansi_console.h"
#include "pc/keyboard.h"
#include "pc/machine.h"
#include "pc/std_streams.h"
#include "pc/video.h"
#include "support/node_files.h"
#include "support/scenario.h"
#include "support/sim_machine.h"

namespace {

// What the test's door has received from the caller.
std::string received;

void receive(uint8_t byte) {
    received.push_back(char(byte));
}

pc::Line& open_caller_line() {
    pc::Line* line = pc::machine().open_line(0);
    if (!line) std::abort();
    line->start(receive);
    return *line;
}

void send(pc::Line& line, std::string_view text) {
    for (char c : text)
        line.put(uint8_t(c));
    line.flush();
}

// Waits in idle until the caller has sent a whole line; returns it.
std::string read_caller_line() {
    while (received.find('\r') == std::string::npos)
        pc::machine().idle();
    std::string text = received.substr(0, received.find('\r'));
    received.erase(0, text.size() + 1);
    return text;
}

int32_t elapsed_since(int32_t start) {
    return pc::machine().calendar_time() - start;
}

}  // namespace

TEST(Harness, ScriptedCallerAndVirtualTime) {
    Script script;
    script.expect_caller("Name? ").caller_sends("Ann\r").expect_caller("Hello Ann");
    auto real_start = std::chrono::steady_clock::now();
    ScenarioResult r = run_machine(Node{}, script, [] {
        pc::Line& line = open_caller_line();
        send(line, "Name? ");
        std::string name = read_caller_line();
        send(line, "Hello " + name + "\r\n");
        // Five minutes of silence, waited out the way a door waits.
        int32_t start = pc::machine().calendar_time();
        while (elapsed_since(start) < 300)
            pc::machine().idle();
        pc::machine().exit(elapsed_since(start) == 300 ? 7 : 8);
    });
    auto real = std::chrono::steady_clock::now() - real_start;

    EXPECT_TRUE(ended_with(r, 7));
    EXPECT_EQ(r.caller, "Name? Hello Ann\r\n");
    EXPECT_EQ(r.steps_done, 3);
    EXPECT_EQ(r.port_opened, 0);
    EXPECT_TRUE(r.line_started);
    EXPECT_EQ(r.seconds, 300);
    EXPECT_LT(real, std::chrono::seconds(1));
}

TEST(Harness, ClockAndTicks) {
    // The BIOS rate: 1193180 / 65536 ticks a second.
    struct Case {
        int64_t ms;
        uint32_t ticks;
    };
    for (Case c : {Case{0, 0}, Case{54, 0}, Case{55, 1}, Case{1000, 18}, Case{60'000, 1092},
                   Case{3'600'000, 65543}}) {
        EXPECT_EQ(sim_ticks_at(c.ms), c.ticks) << c.ms << " ms";
        EXPECT_GT(sim_ticks_at(sim_next_tick_ms(c.ms)), sim_ticks_at(c.ms)) << c.ms << " ms";
        EXPECT_EQ(sim_ticks_at(sim_next_tick_ms(c.ms) - 1), sim_ticks_at(c.ms)) << c.ms << " ms";
    }

    Node node;
    node.start_time = SCENARIO_START_TIME + 3599;  // 10:59:59 UTC
    SimMachine sim(node, Script{}, "");
    EXPECT_EQ(sim.time_of_day(), "10:59:59");
    for (int i = 0; i < 19; ++i)
        sim.idle();  // one idle, one tick, when nothing is scripted
    EXPECT_EQ(sim.tick_count(), 19u);
    EXPECT_EQ(sim.calendar_time(), SCENARIO_START_TIME + 3600);
    EXPECT_EQ(sim.time_of_day(), "11:00:00");
}

TEST(Harness, RepeatedPromptIsToldApart) {
    // The second expectation must not match the first prompt again: if it
    // did, the caller would answer before the door asked the second time.
    Script script;
    script.expect_caller("> ").caller_sends("a\r").expect_caller("> ").caller_sends("b\r");
    ScenarioResult r = run_machine(Node{}, script, [] {
        pc::Line& line = open_caller_line();
        send(line, "> ");
        if (read_caller_line() != "a") pc::machine().exit(2);
        pc::wait_ticks(91);  // about five seconds before asking again
        if (!received.empty()) pc::machine().exit(3);
        send(line, "> ");
        pc::machine().exit(read_caller_line() == "b" ? 0 : 4);
    });
    EXPECT_TRUE(ended_with(r, 0));
    EXPECT_EQ(r.seconds, 4);
}

TEST(Harness, ExpectationsSpanWritesAndRepeats) {
    // The door's bytes arrive in pieces between looks; a match may straddle
    // them, and each match starts after the one before.
    Script script;
    script.expect_caller("Name? ").expect_caller("Name? ").expect_caller("");
    SimMachine sim(Node{}, script, "");
    pc::Line* line = sim.open_line(1);
    ASSERT_NE(line, nullptr);
    struct Piece {
        const char* bytes;
        int steps_done;
    };
    for (Piece p : {Piece{"Na", 0}, Piece{"me", 0}, Piece{"? N", 1}, Piece{"ame", 1}, Piece{"?", 1},
                    Piece{" ", 3}}) {
        for (const char* c = p.bytes; *c; ++c)
            line->put(uint8_t(*c));
        sim.poll();
        EXPECT_EQ(sim.steps_done(), p.steps_done) << "after \"" << p.bytes << "\"";
    }
    EXPECT_EQ(sim.now_ms(), 0);  // looking costs no virtual time
}

TEST(Harness, SysopKeysAndLineState) {
    Script script;
    script.sysop_types("ok").sysop_f5().sysop_ctrl_f10().at(10).drop_carrier().hold_cts(true);
    ScenarioResult r = run_machine(Node{}, script, [] {
        pc::Line& line = open_caller_line();
        std::string keys;
        for (int i = 0; i < 4; ++i) {
            pc::Key k = pc::kbd_read();
            keys += std::to_string(k.ascii) + "/" + std::to_string(k.scan) + " ";
        }
        if (keys != "111/0 107/0 0/63 0/103 ") pc::machine().exit(2);
        if (!line.carrier() || !line.clear_to_send()) pc::machine().exit(3);
        while (line.carrier())
            pc::machine().idle();
        if (line.clear_to_send()) pc::machine().exit(4);
        line.set_speed(2400);
        line.set_speed(1234);
        pc::machine().set_break_ignored(true);
        pc::machine().set_break_ignored(false);
        line.close();
        pc::machine().exit(-99);
    });
    EXPECT_TRUE(ended_with(r, -99));
    EXPECT_EQ(r.status, 157);
    EXPECT_EQ(r.seconds, 10);
    EXPECT_EQ(r.speeds, (std::vector<unsigned>{2400, 1234}));
    EXPECT_EQ(r.break_ignored, (std::vector<bool>{true, false}));
    EXPECT_TRUE(r.line_closed);
}

TEST(Harness, HostHangupRunsTheHookOnce) {
    Script script;
    script.at(3).host_hangs_up();
    ScenarioResult r = run_machine(Node{}, script, [] {
        pc::machine().set_hangup_hook([] { pc::machine().exit(-99); });
        for (;;)
            pc::machine().idle();
    });
    EXPECT_TRUE(ended_with(r, -99));
    EXPECT_EQ(r.seconds, 3);
}

TEST(Harness, NoLineAndShell) {
    Node node;
    node.line_present = false;
    node.shell = [] {
        pc::console_write("C:\\>");
        return 0;
    };
    ScenarioResult r = run_machine(node, Script{}, [] {
        if (pc::machine().open_line(2)) pc::machine().exit(2);
        pc::video_set_cursor_shape(0x20, 0);
        pc::machine().exit(pc::machine().run_shell() == 0 ? 0 : 3);
    });
    EXPECT_TRUE(ended_with(r, 0));
    EXPECT_EQ(r.port_opened, 2);
    EXPECT_EQ(r.shell_runs, 1);
    EXPECT_EQ(r.console, "C:\\>");
    EXPECT_EQ(r.screen.rows[0].substr(0, 4), "C:\\>");
    EXPECT_EQ(r.screen.cursor_col, 4);
    EXPECT_FALSE(r.screen.cursor_visible);
    EXPECT_EQ(r.screen.cursor_start, 0x20);
}

TEST(Harness, NodeFilesAndStdout) {
    Node node = node_with();
    node.file("screens/welcome", "Hi\x1a").args = {"one", "two"};
    ScenarioResult r = run_machine(node, Script{}, [] {
        std::FILE* f = std::fopen("drop/DOOR.SYS", "rb");
        std::FILE* out = std::fopen("screens/new.txt", "wb");
        if (!f || !out) pc::machine().exit(2);
        std::fputs("made", out);
        std::fclose(out);
        pc::stdout_printf("\n\nbefore the console %d\n", 5);
        pc::machine().exit(0);
    });
    EXPECT_TRUE(ended_with(r, 0));
    EXPECT_EQ(r.std_out, "\n\nbefore the console 5\n");
    EXPECT_EQ(r.files.at("screens/welcome"), "Hi\x1a");
    EXPECT_EQ(r.files.at("screens/new.txt"), "made");
    EXPECT_EQ(r.files.at("drop/DOOR.SYS"), DoorSys().text());
    EXPECT_EQ(r.files.at(SCENARIO_CONFIG_NAME), config_text());
    EXPECT_TRUE(r.console.empty());
}

TEST(Harness, StalledExpectationIsReported) {
    Script script;
    script.expect_caller("Hi").expect_caller("never", 10).caller_sends("x");
    ScenarioResult r = run_machine(Node{}, script, [] {
        send(open_caller_line(), "Hi");
        for (;;)
            pc::machine().idle();
    });
    EXPECT_FALSE(r.ended);
    EXPECT_EQ(r.steps_done, 1);
    EXPECT_EQ(r.steps_total, 3);
    EXPECT_EQ(r.seconds, 10);
    EXPECT_NE(r.stall.find("step 2 of 3"), std::string::npos) << r.stall;
    EXPECT_NE(r.stall.find("expect_caller(\"never\")"), std::string::npos) << r.stall;
    EXPECT_FALSE(ended_with(r, 0));
    EXPECT_NE(r.transcript().find(r.stall), std::string::npos);
}

TEST(Harness, UnmetExpectationAtExitFails) {
    Script script;
    script.expect_caller("Bye").expect_caller("Later").caller_sends("ignored");
    ScenarioResult r = run_machine(Node{}, script, [] {
        send(open_caller_line(), "Bye");
        pc::machine().exit(0);
    });
    EXPECT_TRUE(r.ended);
    EXPECT_EQ(r.steps_done, 1);
    EXPECT_NE(r.stall.find("expect_caller(\"Later\")"), std::string::npos) << r.stall;
    EXPECT_FALSE(ended_with(r, 0));
}

TEST(Harness, DoorThatNeverEnds) {
    ScenarioResult r = run_machine(Node{}, Script{}, [] {
        for (;;)
            pc::machine().idle();
    });
    EXPECT_FALSE(r.ended);
    EXPECT_NE(r.stall.find("did not end"), std::string::npos) << r.stall;
    EXPECT_EQ(r.seconds, 24 * 60 * 60);
}

TEST(Harness, CrashIsNotAnEnd) {
    ScenarioResult r = run_machine(Node{}, Script{}, [] {
        send(open_caller_line(), "last words");
        std::abort();
    });
    EXPECT_FALSE(r.ended);
    EXPECT_EQ(r.signal, SIGABRT);
    EXPECT_EQ(r.caller, "last words");  // kept from the dying child
    EXPECT_FALSE(ended_with(r, 0));
    EXPECT_NE(r.ending().find("signal"), std::string::npos);
}

TEST(Harness, SpinningDoorIsKilled) {
    Node node;
    node.real_time_limit_seconds = 1;
    Script script;
    script.expect_caller("never");
    ScenarioResult r = run_machine(node, script, [] {
        send(open_caller_line(), "spinning");
        for (;;)
            pc::machine().poll();
    });
    EXPECT_FALSE(r.ended);
    EXPECT_NE(r.stall.find("real time"), std::string::npos) << r.stall;
    EXPECT_NE(r.stall.find("step 1 of 1"), std::string::npos) << r.stall;
    EXPECT_EQ(r.caller, "spinning");
}

TEST(Harness, TranscriptEscapesControlBytes) {
    EXPECT_EQ(scenario_escape("a\r\n\x1b[0m\x07\t\\\xb0"), "a\\r\\n\\x1b[0m\\x07\\t\\\\\\xb0");

    ScenarioResult r = run_machine(Node{}, Script{}, [] {
        send(open_caller_line(), "\x1b[2J\r\nok\x0c");
        pc::console_write("local\r\n");
        pc::machine().exit(1);
    });
    std::string t = r.transcript();
    EXPECT_NE(t.find("\\x1b[2J\\r\\n\nok\\x0c"), std::string::npos) << t;
    EXPECT_NE(t.find(" 0|local\n"), std::string::npos) << t;
    EXPECT_NE(t.find("exit(1)"), std::string::npos) << t;
}
