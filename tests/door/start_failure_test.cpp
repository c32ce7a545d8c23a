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
    // The one line for the host's log: its start and how its path ends.
    std::string log_start;
    std::string log_end;
};

const std::string CONFIG_ERROR = "tavmer: cannot read the configuration /";
const std::string DROP_ERROR = "tavmer: cannot read the drop file /";
const std::string NOT_FOUND = ": No such file or directory\n";
// After a missing configuration: where the help is.
const std::string HELP_HINT =
    "tavmer: the options and where each file is looked for: tavmer --help\n";

// One line, the full path (the node's directory in front) and the reason;
// for the configuration, the line saying where the help is after it.
void expect_named_error(const ScenarioResult& r, const std::string& start, const std::string& end) {
    std::string told = r.std_err;
    if (start == CONFIG_ERROR) {
        ASSERT_GE(told.size(), HELP_HINT.size()) << told;
        EXPECT_EQ(told.substr(told.size() - HELP_HINT.size()), HELP_HINT) << told;
        told.resize(told.size() - HELP_HINT.size());
    }
    EXPECT_EQ(told.substr(0, start.size()), start) << told;
    ASSERT_GE(told.size(), end.size());
    EXPECT_EQ(told.substr(told.size() - end.size()), end) << told;
    EXPECT_EQ(told.find('\n'), told.size() - 1) << told;
}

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
        {"no configuration", Node{}, "\n\nCould Not Read TAVMER.CNF\n", CONFIG_ERROR,
         "/TAVMER.CNF" + NOT_FOUND},
        {"argument path used unchanged", other_config, "\n\nCould Not Read conf/Node2.CNF\n",
         CONFIG_ERROR, "/conf/Node2.CNF" + NOT_FOUND},
        {"no DOOR.SYS", node_without("drop/DOOR.SYS"), "\n\nCould Not Read DOOR.SYS\n", DROP_ERROR,
         "/drop/DOOR.SYS" + NOT_FOUND},
        {"no drop directory", no_drop_dir, "\n\nCould Not Read DOOR.SYS\n", DROP_ERROR,
         "/drop/DOOR.SYS" + NOT_FOUND},
        {"PCBoard host", pcboard_node_without_drop_file(), "\n\nCould Not Read PCBOARD.SYS\n",
         DROP_ERROR, "/drop/DOOR.SYS" + NOT_FOUND},
    };
    for (const StartFailure& c : cases) {
        SCOPED_TRACE(c.name);
        ScenarioResult r = run_door(c.node, Script{});
        expect_failed_before_start(r, c.message);
        expect_named_error(r, c.log_start, c.log_end);
    }
}

TEST(StartFailure, FilesWithoutReadAccess) {
    if (!temp_dir_modes_enforced()) GTEST_SKIP() << "file modes do not bind this user";

    Node config = node_with();
    config.modes[SCENARIO_CONFIG_NAME] = 0;
    expect_failed_before_start(run_door(config, Script{}), "\n\nCould Not Read TAVMER.CNF\n");

    Node drop = node_with();
    drop.modes["drop/DOOR.SYS"] = 0;
    ScenarioResult r = run_door(drop, Script{});
    expect_failed_before_start(r, "\n\nCould Not Read DOOR.SYS\n");
    expect_named_error(r, DROP_ERROR, "/drop/DOOR.SYS: Permission denied\n");
}
