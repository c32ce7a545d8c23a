// The minutes spent in the door given back at the normal end: the host's
// drop record read, the credit shown before and after, the record written
// back in place, and the ends that return nothing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "call_bytes.h"
#include "support/temp_dir.h"

namespace {

using call::CRLF;

constexpr size_t RECORD_SIZE = 141;
constexpr size_t CREDIT_AT = 103;
const char* const RECORD_PATH = "drop/QELDOS.DAT";

// Bytes that differ from place to place, so a byte moved or lost shows.
std::string pattern(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + 1) & 0xFF);
    return bytes;
}

// The bytes with the record made whole (zeros behind a short file) and the
// credit put in at its place, little-endian.
std::string with_credit(std::string bytes, int16_t credit) {
    if (bytes.size() < RECORD_SIZE) bytes.resize(RECORD_SIZE, '\0');
    uint16_t bits = uint16_t(credit);
    bytes[CREDIT_AT] = char(bits & 0xFF);
    bytes[CREDIT_AT + 1] = char(bits >> 8);
    return bytes;
}

std::string record(int16_t credit) {
    return with_credit(pattern(RECORD_SIZE), credit);
}

ConfigFields credit_config() {
    ConfigFields config;
    config.credit_enabled = "1";
    return config;
}

// One screen in the list; the credit feature on.
Node with_screens(Node node) {
    node.file("welcome", "Hello\r\n").file("LIST", "A\r\n").file("A", "a\r\n");
    return node;
}

Node credit_node(const DoorSys& sys) {
    return with_screens(node_with(credit_config(), sys));
}
Node credit_node(bool ansi) {
    return credit_node(call::door_sys(ansi));
}

std::string credit_line(bool ansi, const char* label, int credit) {
    std::string n = std::to_string(credit);
    if (ansi) return call::CYAN + label + call::RED + n + call::CYAN + " min.\r\n" + CRLF;
    return label + n + " min.\r\n" + CRLF;
}

std::string credit_was(bool ansi, int credit) {
    return credit_line(ansi, "Your Time Credit Was: ", credit);
}
std::string credit_now(bool ansi, int credit) {
    return credit_line(ansi, "Your New Time Credit Is: ", credit);
}

// From the end of the list's last pause to the end of the call.
std::string ending(bool ansi, const std::string& credit_lines) {
    return call::any_key(ansi) + credit_lines + call::closing(ansi) + call::sign_off(ansi);
}

bool ends_with(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

TEST(TimeCredit, MinutesSinceTheListOpenedAreGivenBack) {
    struct Case {
        const char* name;
        bool ansi;
        double welcome_answered;         // seconds after the start
        std::vector<double> answers_at;  // the list's pauses
        int was;
        int now;
    };
    // Four pauses keep the caller within the four-minute silence limit.
    const Case cases[] = {
        {"12 minutes 59 seconds", false, 0, {195, 390, 585, 779}, 10, 23},
        {"13 minutes, ANSI", true, 0, {195, 390, 585, 780}, 10, 24},
        {"under a minute still gives one", false, 0, {30}, 10, 11},
        // The stopwatch starts after the welcome screen's pause.
        {"the welcome screen is free", false, 230, {280}, 10, 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string list;
        for (size_t i = 0; i < c.answers_at.size(); ++i)
            list += "A ";
        Node node = credit_node(c.ansi);
        node.files["LIST"] = list;
        node.file(RECORD_PATH, record(10));
        Script script;
        script.expect_caller("To Continue").at(c.welcome_answered).caller_sends(" ");
        for (double at : c.answers_at)
            script.expect_caller("To Continue").at(at).caller_sends(" ");
        ScenarioResult r = run_door(node, script);
        ASSERT_TRUE(ended_with(r, 0));

        EXPECT_TRUE(ends_with(
            r.caller, ending(c.ansi, credit_was(c.ansi, c.was) + credit_now(c.ansi, c.now))))
            << r.transcript();
        EXPECT_EQ(scenario_escape(r.files[RECORD_PATH]), scenario_escape(record(int16_t(c.now))));
        EXPECT_EQ(uint8_t(r.files[RECORD_PATH][CREDIT_AT]), c.now);
        EXPECT_EQ(uint8_t(r.files[RECORD_PATH][CREDIT_AT + 1]), 0);
    }
}

TEST(TimeCredit, RecordIsReadAndWrittenInPlace) {
    struct Case {
        const char* name;
        std::string path;
        std::string bytes;
        std::string door_sys_credit;
        int was;
        int16_t now;
        std::string after;
    };
    const std::string tail = "tail of the host's file\r\n\x1a";
    const std::string short_file = pattern(50);
    const Case cases[] = {
        {"negative credit keeps its sign", RECORD_PATH, record(-5), "0", -5, -4, record(-4)},
        {"the credit from DOOR.SYS is added", RECORD_PATH, record(10), "5", 10, 16, record(16)},
        // Held at the limit: a wrapped sum would corrupt the BBS's record.
        {"the sum stops at 32767", RECORD_PATH, record(32767), "3", 32767, 32767, record(32767)},
        {"a negative sum stops at -32768", RECORD_PATH, record(-32768), "-5", -32768, -32768,
         record(-32768)},
        {"a longer file keeps its length and tail", RECORD_PATH, record(10) + tail, "0", 10, 11,
         record(11) + tail},
        {"a short file reads as zeros and grows", RECORD_PATH, short_file, "0", 0, 1,
         with_credit(short_file, 1)},
        {"an empty file", RECORD_PATH, "", "0", 0, 1, with_credit("", 1)},
        {"103 bytes hold no credit", RECORD_PATH, pattern(103), "0", 0, 1,
         with_credit(pattern(103), 1)},
        {"104 bytes hold its low byte", RECORD_PATH, pattern(103) + "\x07", "0", 7, 8,
         with_credit(pattern(103), 8)},
        {"the name in another case", "drop/qeldos.dat", record(10), "0", 10, 11, record(11)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DoorSys sys = call::door_sys(false);
        sys.set(42, c.door_sys_credit);
        Node node = credit_node(sys);
        node.file(c.path, c.bytes);
        Script script;
        call::answer_any_key(script, 2, false);
        ScenarioResult r = run_door(node, script);
        ASSERT_TRUE(ended_with(r, 0));

        EXPECT_TRUE(
            ends_with(r.caller, ending(false, credit_was(false, c.was) + credit_now(false, c.now))))
            << r.transcript();
        EXPECT_EQ(scenario_escape(r.files[c.path]), scenario_escape(c.after));
        EXPECT_EQ(r.files.count(RECORD_PATH), c.path == RECORD_PATH ? 1u : 0u);
    }
}

TEST(TimeCredit, RecordThatCannotBeReadIsTold) {
    struct Case {
        const char* name;
        bool ansi;
        Node node;
    };
    Node is_directory = credit_node(false);
    is_directory.directory(RECORD_PATH);
    std::vector<Case> cases = {
        {"missing", true, credit_node(true)},
        {"a directory of that name", false, is_directory},
    };
    if (temp_dir_modes_enforced()) {
        Node unreadable = credit_node(false);
        unreadable.file(RECORD_PATH, record(10), 0);
        cases.push_back({"without read access", false, unreadable});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Script script;
        call::answer_any_key(script, 2, c.ansi);
        ScenarioResult r = run_door(c.node, script);
        // The closing line and the sign-off follow as usual.
        ASSERT_TRUE(ended_with(r, 0));
        EXPECT_TRUE(
            ends_with(r.caller, ending(c.ansi, call::error(c.ansi, "Unable to Read QELDOS.DAT!"))))
            << r.transcript();
        const std::string what = "tavmer: cannot read the credit record /";
        EXPECT_EQ(r.std_err.substr(0, what.size()), what) << r.std_err;
        EXPECT_NE(r.std_err.find("/drop/QELDOS.DAT: "), std::string::npos) << r.std_err;
    }
}

TEST(TimeCredit, RecordThatCannotBeWrittenIsToldAndNotClaimed) {
    // A record that reads but takes no write, for any user: past the bytes
    // before the credit every write fails, as on a full file system, and
    // those bytes are written as they were.
    Node full = credit_node(true);
    full.file(RECORD_PATH, record(10));
    full.file_size_limit = 103;

    struct Case {
        const char* name;
        Node node;
        int was;
        const char* reason;
    };
    std::vector<Case> cases = {{"full file system", full, 10, "File too large"}};
    if (temp_dir_modes_enforced()) {
        Node read_only = credit_node(true);
        read_only.file(RECORD_PATH, record(10), 0444);
        cases.push_back({"read-only file", read_only, 10, "Permission denied"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Script script;
        call::answer_any_key(script, 2, true);
        ScenarioResult r = run_door(c.node, script);
        ASSERT_TRUE(ended_with(r, 0));
        // Instead of a new credit the BBS would never see.
        EXPECT_TRUE(
            ends_with(r.caller, ending(true, credit_was(true, c.was) +
                                                 call::error(true, "Unable to Write QELDOS.DAT!"))))
            << r.transcript();
        EXPECT_EQ(r.caller.find("New Time Credit"), std::string::npos);
        const std::string what = "tavmer: cannot write the credit record /";
        EXPECT_EQ(r.std_err.substr(0, what.size()), what) << r.std_err;
        EXPECT_NE(r.std_err.find(std::string("/QELDOS.DAT: ") + c.reason + "\n"), std::string::npos)
            << r.std_err;
        EXPECT_EQ(scenario_escape(r.files[RECORD_PATH]), scenario_escape(record(10)));
    }
}

TEST(TimeCredit, NotReturnedWhenTheCallEndsOtherwise) {
    struct Case {
        const char* name;
        Script script;
        const char* seen;
    };
    Script thrown_out;
    call::answer_any_key(thrown_out, 1, false);
    thrown_out.expect_caller("To Continue").sysop_f8();
    Script silent;
    call::answer_any_key(silent, 1, false);
    const Case cases[] = {
        {"the sysop's F8", thrown_out, "Returning to Test BBS."},
        {"four minutes of silence", silent, "No Response In 4 Minutes!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Node node = credit_node(false);
        node.file(RECORD_PATH, record(10));
        ScenarioResult r = run_door(node, c.script);
        ASSERT_TRUE(ended_with(r, 0));
        EXPECT_TRUE(caller_saw(r, c.seen));
        EXPECT_EQ(r.caller.find("Time Credit"), std::string::npos) << r.transcript();
        EXPECT_EQ(r.caller.find("That Concludes"), std::string::npos);
        EXPECT_EQ(scenario_escape(r.files[RECORD_PATH]), scenario_escape(record(10)));
    }
}

TEST(TimeCredit, LocalCallerUpdatesTheRecordToo) {
    DoorSys sys = call::door_sys(false);
    sys.set(1, "COM0:");
    Node node = credit_node(sys);
    node.file(RECORD_PATH, record(10));
    Script script;
    script.expect_local(call::ANY_KEY_PLAIN).sysop_key(' ');
    script.expect_local(call::ANY_KEY_PLAIN).sysop_key(' ');
    ScenarioResult r = run_door(node, script);
    ASSERT_TRUE(ended_with(r, 0));
    EXPECT_EQ(r.caller, "");
    EXPECT_TRUE(local_saw(r, credit_was(false, 10) + credit_now(false, 11)));
    EXPECT_EQ(scenario_escape(r.files[RECORD_PATH]), scenario_escape(record(11)));
}
