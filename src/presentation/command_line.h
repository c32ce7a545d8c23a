// The program's command line: the host machine's options first, then the
// configuration path and whatever the BBS passes after it, for the door.
#pragma once

#include <string>
#include <vector>

constexpr const char* TAVMER_VERSION_LINE = "tavmer 2.0";

enum class command_action { run, check, nodes, help, version, attach, error };

struct CommandLine {
    command_action action = command_action::run;
    // The --line value; empty for the serial port that DOOR.SYS names.
    std::string line_choice;
    bool telnet = false;
    // --drop: the drop directory or file; empty for configuration line 1.
    std::string drop;
    // --charset: cp437, utf8 or auto.
    std::string charset = "cp437";
    // --log: the call log; empty for none.
    std::string log;
    // --view: where the sysop's console is. Empty: on standard input and
    // output when they are a terminal that is not the caller's; "local":
    // there, and the sysop says so; "none": nowhere here, the view is only
    // served to --attach and no key of this terminal is read.
    std::string view;
    // The --attach value: the drop directory of a running door, or its
    // socket, or a node number (the registry of tavmer --nodes finds it).
    std::string attach_path;
    // --check: the files a call would read are read and told of; no call.
    bool check = false;
    // The door's own arguments: the program's name, then the configuration
    // path and the arguments behind it, when there are any.
    std::vector<std::string> door_args;
    // One line for command_action::error.
    std::string error;
};

CommandLine command_line_parse(int argc, const char* const* argv);
// The whole help, for --help.
const char* command_line_usage();
// Two lines for standard error after a bad option.
const char* command_line_short_usage();
