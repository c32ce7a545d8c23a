// --charset=auto through whole calls on the simulated machine: the probe
// at the start, what each kind of answer chooses, the caller's typing
// during the probe kept in order, the probe never on the sysop's side,
// the choice in the call log and on the bar's caller page, and the home
// after each clear once the caller is UTF-8.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "call_bytes.h"
#include "caller/call_log.h"
#include "pc/charset_line.h"
#include "support/temp_dir.h"
#include "term/charset_probe.h"

namespace {

// The child of a scenario inherits these, as the door gets them from its
// command line.
struct AutoCaller {
    explicit AutoCaller(const std::string& log) {
        pc::charset_set(pc::charset::automatic);
        call_log_path = log;
    }
    ~AutoCaller() {
        pc::charset_set(pc::charset::cp437);
        call_log_path.clear();
    }
};

const std::string PROBE = CHARSET_PROBE;
const std::string PROBE_CLEAR = CHARSET_PROBE_CLEAR;
const std::string BOX = "\x1b[36m\xc9\xcd\xbb\r\n";
const std::string BOX_UTF8 = "\x1b[36m\xe2\x95\x94\xe2\x95\x90\xe2\x95\x97\r\n";

Node box_node(bool ansi = true) {
    Node node = call::node(ansi);
    node.file(ansi ? "welcomeG" : "welcome", BOX).file("LIST", "\r\n");
    return node;
}

std::string log_text(const TempDir& dir) {
    std::ifstream in(dir.at("calls.log"));
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct Answer {
    const char* name;
    std::string reply;  // what the terminal sends back, "" for nothing
    bool utf8;
    std::string logged;
};

}  // namespace

TEST(CharsetProbe, EachAnswerChoosesAndTheProbeLeavesNothing) {
    const Answer answers[] = {
        {"a UTF-8 terminal", "\x1b[5;2R", true,
         "charset utf8, found by --charset=auto: the terminal answered column 2 after "},
        {"a terminal of bytes", "\x1b[12;3R", false,
         "charset cp437, found by --charset=auto: the terminal answered column 3 after "},
        {"a terminal that never answers", "", false,
         "charset cp437, found by --charset=auto: no answer to the cursor position request in "},
    };
    for (const Answer& a : answers) {
        SCOPED_TRACE(a.name);
        TempDir logs;
        AutoCaller caller(logs.at("calls.log"));
        Script script;
        script.expect_caller(PROBE);
        if (!a.reply.empty()) script.wait(0.2).caller_sends(a.reply);
        call::answer_any_key(script, 1, true);
        ScenarioResult r = run_door(box_node(), script);
        ASSERT_TRUE(ended_with(r, 0));
        // The probe first, then its line cleared, then the door's own clear.
        std::string clear = "\x1b[2J" + std::string(a.utf8 ? "\x1b[H" : "");
        EXPECT_EQ(
            scenario_escape(r.caller.substr(0, PROBE.size() + PROBE_CLEAR.size() + clear.size())),
            scenario_escape(PROBE + PROBE_CLEAR + clear));
        EXPECT_NE(r.caller.find(a.utf8 ? BOX_UTF8 : BOX), std::string::npos)
            << scenario_escape(r.caller);
        // The sysop's side never sees the probe.
        EXPECT_EQ(r.console.find("\x1b[6n"), std::string::npos);
        EXPECT_EQ(r.console.find("\xc3\xa9"), std::string::npos);
        std::string log = log_text(logs);
        EXPECT_NE(log.find(a.logged), std::string::npos) << log;
        // No answer is waited for one second and the line's time for the
        // bytes at the drop file's 2400 bps (40 bytes, 166 ms), no longer.
        if (a.reply.empty()) {
            EXPECT_NE(log.find("request in 1166 ms"), std::string::npos) << log;
        }
    }
}

// Whatever the caller types while the probe waits stays in the input, in
// order, for the first prompt after it; the terminal's report among it is
// taken out, even when it arrives a byte at a time. (A node without a
// welcome screen: a screen's display throws type-ahead away, probe or not.)
TEST(CharsetProbe, TypingDuringTheProbeIsKept) {
    for (bool split : {false, true}) {
        SCOPED_TRACE(split ? "the report a byte at a time" : "the report at once");
        TempDir logs;
        AutoCaller caller(logs.at("calls.log"));
        Node node = node_with({}, call::door_sys(true));
        node.file("LIST", "\r\n");
        Script script;
        // é, then the report, then Space: é is no key for the any-key
        // prompt, the Space is.
        script.expect_caller(PROBE).caller_sends("\xc3\xa9");
        const std::string report = "\x1b[1;2R";
        if (split) {
            for (char c : report)
                script.wait(0.05).caller_sends(std::string(1, c));
        } else {
            script.caller_sends(report);
        }
        script.caller_sends(" ");
        ScenarioResult r = run_door(node, script);
        ASSERT_TRUE(ended_with(r, 0));
        // The prompt is answered as soon as it stands: by the kept Space.
        EXPECT_TRUE(caller_saw(r, call::ANY_KEY_ANSI + "\x1b[28D\x1b[K"));
        EXPECT_LT(r.seconds, 10) << r.transcript();
        EXPECT_NE(log_text(logs).find("charset utf8"), std::string::npos) << log_text(logs);
        // Nothing of the report reached the caller's screen or the sysop's.
        EXPECT_EQ(r.console.find("1;2R"), std::string::npos);
        EXPECT_EQ(r.caller.find("1;2R"), std::string::npos);
    }
}

// A caller without ANSI, and one at the local console, are not asked.
TEST(CharsetProbe, NotAskedWithoutAnsiOrALine) {
    struct Case {
        const char* name;
        Node node;
        std::string logged;
    };
    Node local = box_node(false);
    local.door_sys(call::door_sys(false).set(1, "COM0:").text());
    Case cases[] = {
        {"no ANSI", box_node(false),
         "charset cp437, found by --charset=auto: a caller without ANSI is not asked"},
        {"local caller", local,
         "charset cp437, found by --charset=auto: a local caller is not asked"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir logs;
        AutoCaller caller(logs.at("calls.log"));
        Script script;
        call::answer_any_key(script, 1, false);
        if (std::string(c.name) == "local caller") {
            script = Script();
            script.expect_local("To Continue").sysop_key(' ');
        }
        ScenarioResult r = run_door(c.node, script);
        ASSERT_TRUE(ended_with(r, 0));
        EXPECT_EQ(r.caller.find("\x1b[6n"), std::string::npos);
        EXPECT_NE(log_text(logs).find(c.logged), std::string::npos) << log_text(logs);
    }
}

// The sysop's bar, the caller's details page (PgDn): the character set
// and whether the probe found it.
TEST(CharsetProbe, TheBarsCallerPageShowsTheChoice) {
    TempDir logs;
    AutoCaller caller(logs.at("calls.log"));
    Script script;
    script.expect_caller(PROBE).caller_sends("\x1b[1;2R");
    script.expect_caller("To Continue").sysop_pgdn().wait(1).caller_sends(" ");
    ScenarioResult r = run_door(box_node(), script);
    ASSERT_TRUE(ended_with(r, 0));
    EXPECT_TRUE(local_saw(r, "Chars : UTF-8 auto"));
}

// Under --charset=utf8 every clear the door sends is followed by the home,
// for terminals that leave the cursor where it was; under cp437 the bytes
// are as they always were.
TEST(CharsetProbe, EveryClearIsFollowedByTheHomeUnderUtf8) {
    for (pc::charset set : {pc::charset::utf8, pc::charset::cp437}) {
        bool utf8 = set == pc::charset::utf8;
        SCOPED_TRACE(utf8 ? "utf8" : "cp437");
        pc::charset_set(set);
        Script script;
        call::answer_any_key(script, 1, true);
        ScenarioResult r = run_door(box_node(), script);
        pc::charset_set(pc::charset::cp437);
        ASSERT_TRUE(ended_with(r, 0));
        size_t clears = 0, homed = 0;
        for (size_t at = r.caller.find("\x1b[2J"); at != std::string::npos;
             at = r.caller.find("\x1b[2J", at + 1)) {
            ++clears;
            if (r.caller.compare(at + 4, 3, "\x1b[H") == 0) ++homed;
        }
        EXPECT_EQ(clears, 2u);  // the start and the sign-off
        EXPECT_EQ(homed, utf8 ? clears : 0u) << scenario_escape(r.caller);
        EXPECT_EQ(r.console.find("\x1b[H"), std::string::npos);
    }
}
