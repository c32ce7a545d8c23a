// The in-process run (support/in_process.h) against the forked one: the
// same node and script give the same call, whatever the call before left
// behind. Over the whole-door fuzzer's corpus, run in order so that each
// call follows another, and over calls that end in every way there is
// (inside a pause, in chat, in the shell, at a MORE prompt, at the time
// limit, in silence), each in-process twice in a row.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/whole_door_call.h"
#include "support/in_process.h"
#include "support/node_files.h"
#include "support/scenario.h"

namespace {

namespace fs = std::filesystem;

void expect_same_call(const ScenarioResult& forked, const ScenarioResult& here,
                      const std::string& what) {
    SCOPED_TRACE(what);
    EXPECT_EQ(here.ending(), forked.ending());
    EXPECT_EQ(here.exit_code, forked.exit_code);
    EXPECT_EQ(here.status, forked.status);
    EXPECT_EQ(here.caller, forked.caller) << "in-process:\n"
                                          << here.transcript() << "forked:\n"
                                          << forked.transcript();
    EXPECT_EQ(here.console, forked.console);
    EXPECT_EQ(here.std_out, forked.std_out);
    EXPECT_EQ(here.screen.rows, forked.screen.rows);
    EXPECT_EQ(here.screen.attrs, forked.screen.attrs);
    EXPECT_EQ(here.virtual_ms, forked.virtual_ms);
    EXPECT_EQ(here.steps_done, forked.steps_done);
    EXPECT_EQ(here.idle_sleeps, forked.idle_sleeps);
    EXPECT_EQ(here.shell_runs, forked.shell_runs);
    EXPECT_EQ(here.line_closed, forked.line_closed);
    EXPECT_EQ(here.break_ignored, forked.break_ignored);
    EXPECT_EQ(here.files, forked.files);
}

std::vector<fs::path> corpus() {
    fs::path dir =
        fs::path(__FILE__).parent_path().parent_path() / "fuzz" / "corpus" / "fuzz_whole_door";
    std::vector<fs::path> inputs;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir))
        inputs.push_back(entry.path());
    std::sort(inputs.begin(), inputs.end());
    return inputs;
}

std::string bytes_of(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every kind of ending, and a call that ends inside each kind of wait.
struct Ending {
    const char* name;
    Node node;
    Script script;
};

std::vector<Ending> endings() {
    ConfigFields credit;
    credit.credit_enabled = "1";
    Node node = node_with(credit);
    node.file("welcome", numbered_lines("Welcome", 30));
    node.file("story", numbered_lines("Story", 10));
    node.file("LIST", "story 9\r\n");
    node.file("drop/QELDOS.DAT", std::string(141, '\0'));
    node.shell = quiet_shell;
    std::vector<Ending> all;
    Script whole;
    whole.expect_caller("MORE").caller_sends("Y");
    whole.expect_caller("To Continue").sysop_f10().sysop_types("hello there").sysop_key(27);
    whole.expect_caller("Story line 10").expect_caller("To Continue").sysop_f5();
    whole.expect_caller("I'm Back!").caller_sends("x");
    all.push_back({"the whole call", node, whole});
    Node dropped = node;
    dropped.carrier_drops_after = 700;
    all.push_back({"carrier lost in a screen", dropped, whole});
    Script in_chat;
    in_chat.expect_caller("MORE").caller_sends("Y").expect_caller("To Continue").sysop_f10();
    in_chat.expect_caller("Hi, This Is").host_hangs_up();
    all.push_back({"the host hangs up in chat", node, in_chat});
    Script farewell;
    farewell.expect_caller("MORE").sysop_f8().expect_caller("Returning").drop_carrier();
    all.push_back({"the carrier drops in the farewell's pause", node, farewell});
    Script silence;
    silence.wait(600);
    all.push_back({"four minutes of silence", node, silence});
    Node short_time = node;
    short_time.door_sys(DoorSys().set(19, "1").text());
    Script waits;
    waits.expect_caller("MORE").caller_sends("Y").wait(120);
    all.push_back({"the time limit at the any-key pause", short_time, waits});
    Node no_list = node;
    no_list.files.erase("LIST");
    Script to_the_list;
    to_the_list.expect_caller("MORE")
        .caller_sends("Y")
        .expect_caller("To Continue")
        .caller_sends("x");
    all.push_back({"no list file", no_list, to_the_list});
    return all;
}

}  // namespace

TEST(InProcess, GivesTheForkedCallForEveryInputOfTheWholeDoorCorpus) {
    std::vector<fs::path> inputs = corpus();
    ASSERT_FALSE(inputs.empty());
    for (const fs::path& input : inputs) {
        std::string bytes = bytes_of(input);
        Script script;
        const Node* node = whole_door::call_of(reinterpret_cast<const uint8_t*>(bytes.data()),
                                               bytes.size(), script);
        if (node == nullptr) continue;
        ScenarioResult forked = run_door(*node, script);
        ScenarioResult here = run_door_in_process(*node, script);
        expect_same_call(forked, here, input.filename().string());
    }
}

TEST(InProcess, GivesTheForkedCallForEveryEndingTwiceInARow) {
    for (const Ending& ending : endings()) {
        ScenarioResult forked = run_door(ending.node, ending.script);
        expect_same_call(forked, run_door_in_process(ending.node, ending.script),
                         std::string(ending.name) + ", first");
        expect_same_call(forked, run_door_in_process(ending.node, ending.script),
                         std::string(ending.name) + ", again");
    }
}
