// The door's first two failures: a configuration or drop file it cannot
// read is told on its own standard output, before anything is shown,
// hooked or opened, and it ends with errorlevel 1.
#include <gtest/gtest.h>

#include <string>

#include "support/node_files.h"
#include "support/scenario.h"
#include "support/temp_dir.h"

namespace {

struct StartFailure {
    const char* name;
    Node node;
    const char* message;
};

Node pcboard_node_without_drop_file() {
    ConfigFields config;
    config.pcboard = "2";
    Node node;
    node.config(config_text(config));
    return node;
}

Node node_without(const std::string& path) {
    Node node = node_with();
    node.files.erase(path);
    return node;
}

void expect_failed_before_start(const ScenarioResult& r, const std::string& message) {
    EXPECT_TRUE(ended_with(r, 1));
    EXPECT_EQ(r.std_out, message) << r.transcript();
    EXPECT_EQ(r.console, "");
    EXPECT_EQ(r.caller, "");
    EXPECT_EQ(r.port_opened, -1);
    EXPECT_TRUE(r.break_ignored.empty());
}

}  // namespace

TEST(StartFailure, UnreadableFilesEndBeforeStart) {
    Node other_config = node_with();
    other_config.args = {"conf/Node2.CNF"};
    Node no_drop_dir = node_with();
    no_drop_dir.files = {{SCENARIO_CONFIG_NAME, config_text()}};

    StartFailure cases[] = {
        {"no configuration", Node{}, "\n\nCould Not Read TAVMER.CNF\n"},
        {"argument path used unchanged", other_config, "\n\nCould Not Read conf/Node2.CNF\n"},
        {"no DOOR.SYS", node_without("drop/DOOR.SYS"), "\n\nCould Not Read DOOR.SYS\n"},
        {"no drop directory", no_drop_dir, "\n\nCould Not Read DOOR.SYS\n"},
        {"PCBoard host", pcboard_node_without_drop_file(), "\n\nCould Not Read PCBOARD.SYS\n"},
    };
    for (const StartFailure& c : cases) {
        SCOPED_TRACE(c.name);
        expect_failed_before_start(run_door(c.node, Script{}), c.message);
    }
}

TEST(StartFailure, FilesWithoutReadAccess) {
    if (!temp_dir_modes_enforced()) GTEST_SKIP() << "file modes do not bind this user";

    Node config = node_with();
    config.modes[SCENARIO_CONFIG_NAME] = 0;
    expect_failed_before_start(run_door(config, Script{}), "\n\nCould Not Read TAVMER.CNF\n");

    Node drop = node_with();
    drop.modes["drop/DOOR.SYS"] = 0;
    expect_failed_before_start(run_door(drop, Script{}), "\n\nCould Not Read DOOR.SYS\n");
}
