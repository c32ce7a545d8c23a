// Where the door finds its drop files: the configured directory in any
// case and of any length a Linux path may have.
#include <gtest/gtest.h>

#include <string>

#include "support/node_files.h"
#include "support/scenario.h"

namespace {

constexpr char ANY_KEY[] = "Press [Any Key] To Continue ";

// The configuration names `written`; DOOR.SYS lies in `on_disk`.
Node drop_node(const std::string& written, const std::string& on_disk) {
    ConfigFields config;
    config.drop_dir = written;
    DoorSys sys;
    sys.set(20, "NG").set(10, "Drop Tester");
    Node node;
    node.config(config_text(config));
    node.door_sys(sys.text(), on_disk);
    node.file("welcome", "Hello\r\n").file("LIST", "\r\n");
    return node;
}

}  // namespace

TEST(DropDir, FoundInAnyCaseAndAtAnyLength) {
    const std::string deep = "bbs/" + std::string(109, 'n') + "/node12";
    ASSERT_EQ(deep.size(), 120u);
    struct Case {
        const char* name;
        std::string written, on_disk;
    };
    const Case cases[] = {
        {"written in capitals", "DROP", "drop"},
        {"every part in another case", "Nodes\\NODE1", "nodes/node1"},
        {"120 characters", deep, deep},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Script script;
        script.expect_caller(ANY_KEY).caller_sends(" ");
        ScenarioResult r = run_door(drop_node(c.written, c.on_disk), script);
        ASSERT_TRUE(ended_with(r, 0));
        EXPECT_EQ(r.std_out.find("Could Not Read"), std::string::npos) << r.transcript();
        EXPECT_TRUE(caller_saw(r, "Hello"));
    }
}
