// Inputs a careless host can leave in place of the door's files: a FIFO
// nobody writes, a directory, a link to /dev/zero, a 1 GB sparse file.
// None may hold the door or fill its memory; each ends the way a file
// that cannot be read ends, or is read no further than the door needs.
#include <gtest/gtest.h>

#include <string>

#include "support/node_files.h"
#include "support/scenario.h"

namespace {

// Far below a 1 GB file read whole, far above what the door itself needs.
constexpr long MEMORY_LIMIT_KB = 64 * 1024;

enum class input_kind { fifo, directory, endless, huge };

const char* kind_name(input_kind kind) {
    switch (kind) {
        case input_kind::fifo:
            return "FIFO";
        case input_kind::directory:
            return "directory";
        case input_kind::endless:
            return "/dev/zero";
        case input_kind::huge:
            return "1 GB sparse file";
    }
    return "";
}

Node call_node() {
    ConfigFields config;
    config.credit_enabled = "1";
    Node node = node_with(config);
    node.file("welcome", "Welcome\r\n").file("LIST", "9\r\n");
    node.file("drop/QELDOS.DAT", std::string(141, '\0'));
    return node;
}

Node with_input(const std::string& path, input_kind kind) {
    Node node = call_node();
    switch (kind) {
        case input_kind::fifo:
            return node.special(path, special_file::fifo);
        case input_kind::directory:
            node.files.erase(path);
            return node.directory(path);
        case input_kind::endless:
            return node.special(path, special_file::endless);
        case input_kind::huge:
            return node.special(path, special_file::huge);
    }
    return node;
}

// Answers every prompt, so that a call that goes on reaches its end.
Script answering() {
    Script script;
    script.expect_caller("To Continue", 30).caller_sends("x");
    return script;
}

void expect_bounded_ending(const ScenarioResult& r) {
    EXPECT_TRUE(r.ended) << r.transcript();
    EXPECT_EQ(r.signal, 0);
    EXPECT_LT(r.rss_growth_kb, MEMORY_LIMIT_KB);
}

}  // namespace

TEST(HostileFiles, InputsThatCannotBeReadEndAsTheirFailure) {
    struct Case {
        const char* path;
        int code;
        const char* told;  // on standard output, or to the caller
    };
    const Case cases[] = {
        {SCENARIO_CONFIG_NAME, 1, "Could Not Read TAVMER.CNF"},
        {"drop/DOOR.SYS", 1, "Could Not Read DOOR.SYS"},
        {"LIST", -1, "Unable to Open Data File!"},
        {"drop/QELDOS.DAT", 0, "Unable to Read QELDOS.DAT!"},
    };
    for (const Case& c : cases) {
        for (input_kind kind : {input_kind::fifo, input_kind::directory, input_kind::endless}) {
            SCOPED_TRACE(std::string(c.path) + " as a " + kind_name(kind));
            ScenarioResult r =
                run_door(with_input(c.path, kind), c.code == 1 ? Script() : answering());
            expect_bounded_ending(r);
            EXPECT_TRUE(ended_with(r, c.code));
            EXPECT_TRUE(r.std_out.find(c.told) != std::string::npos ||
                        r.caller.find(c.told) != std::string::npos)
                << r.transcript();
        }
    }
}

// The drop files read when there is no DOOR.SYS: /dev/zero is a first
// line of zeros and no more, which none of them starts a call with.
TEST(HostileFiles, AnOtherDropFileThatCannotBeReadEndsBeforeStart) {
    for (const char* name : {"DOOR32.SYS", "DORINFO1.DEF", "CHAIN.TXT"}) {
        for (input_kind kind : {input_kind::fifo, input_kind::directory, input_kind::endless}) {
            SCOPED_TRACE(std::string(name) + " as a " + kind_name(kind));
            Node node = with_input(std::string("drop/") + name, kind);
            node.files.erase("drop/DOOR.SYS");
            ScenarioResult r = run_door(node, Script());
            expect_bounded_ending(r);
            EXPECT_TRUE(ended_with(r, 1));
            EXPECT_NE(r.std_out.find(std::string("Could Not Read ") + name), std::string::npos)
                << r.transcript();
        }
    }
}

TEST(HostileFiles, AScreenThatCannotBeReadIsSkipped) {
    for (input_kind kind : {input_kind::fifo, input_kind::directory, input_kind::endless}) {
        SCOPED_TRACE(kind_name(kind));
        ScenarioResult r = run_door(with_input("welcome", kind), answering());
        expect_bounded_ending(r);
        EXPECT_TRUE(ended_with(r, 0));
        EXPECT_TRUE(caller_saw(r, "That Concludes"));
    }
}

// A regular file of a billion zeros is read only as far as the door needs:
// the call ends as it would with a file of garbage, soon and in little
// memory.
TEST(HostileFiles, AHugeFileIsReadNoFurtherThanNeeded) {
    for (const char* path :
         {SCENARIO_CONFIG_NAME, "drop/DOOR.SYS", "LIST", "welcome", "drop/QELDOS.DAT"}) {
        SCOPED_TRACE(path);
        Node node = with_input(path, input_kind::huge);
        node.real_time_limit_seconds = 10;
        Script script;
        // A screen of zeros is the caller's to stop.
        if (std::string(path) == "welcome")
            script.expect_caller(std::string(4096, '\0')).caller_sends("\x18");
        script.expect_caller("To Continue", 30).caller_sends("x");
        ScenarioResult r = run_door(node, script);
        expect_bounded_ending(r);
        EXPECT_TRUE(r.exit_code == 0 || r.exit_code == 1 || r.exit_code == -1) << r.transcript();
    }
}
