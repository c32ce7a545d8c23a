// The program's command line. Options stop at the first argument that is
// not one (or at "--"): what follows is the BBS's and goes to the door as
// given, however it looks.
#include "presentation/command_line.h"

#include <string_view>

namespace {

constexpr std::string_view LINE_OPTION = "--line";
constexpr std::string_view ATTACH_OPTION = "--attach";

bool command_line_is_option(std::string_view arg) {
    return arg.size() > 1 && arg[0] == '-';
}

void command_line_fail(CommandLine& result, std::string message) {
    result.action = command_action::error;
    result.error = std::move(message);
}

void command_line_attach(CommandLine& result, std::string_view path) {
    result.action = command_action::attach;
    result.attach_path = path;
}

// Takes the option at argv[i]; returns the index of its last argument.
int command_line_option(CommandLine& result, int argc, const char* const* argv, int i) {
    std::string_view arg = argv[i];
    if (arg == "--help") {
        result.action = command_action::help;
    } else if (arg == "--version") {
        result.action = command_action::version;
    } else if (arg == "--telnet") {
        result.telnet = true;
    } else if (arg == LINE_OPTION) {
        if (i + 1 >= argc || std::string_view(argv[i + 1]).empty()) {
            command_line_fail(result, "option '--line' needs a value");
        } else {
            result.line_choice = argv[++i];
        }
    } else if (arg.starts_with("--line=")) {
        result.line_choice = arg.substr(LINE_OPTION.size() + 1);
        if (result.line_choice.empty()) command_line_fail(result, "option '--line' needs a value");
    } else if (arg == ATTACH_OPTION) {
        if (i + 1 >= argc || std::string_view(argv[i + 1]).empty()) {
            command_line_fail(result, "option '--attach' needs a value");
        } else {
            command_line_attach(result, argv[++i]);
        }
    } else if (arg.starts_with("--attach=")) {
        std::string_view path = arg.substr(ATTACH_OPTION.size() + 1);
        if (path.empty())
            command_line_fail(result, "option '--attach' needs a value");
        else
            command_line_attach(result, path);
    } else {
        command_line_fail(result, "unknown option '" + std::string(arg) + "'");
    }
    return i;
}

}  // namespace

CommandLine command_line_parse(int argc, const char* const* argv) {
    CommandLine result;
    result.door_args.push_back(argc > 0 && argv[0] ? argv[0] : "tavmer");
    int i = 1;
    for (; i < argc && result.action == command_action::run; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--") {
            ++i;
            break;
        }
        if (!command_line_is_option(arg)) break;
        i = command_line_option(result, argc, argv, i);
    }
    if (result.action != command_action::run) return result;
    for (; i < argc; ++i)
        result.door_args.push_back(argv[i]);
    return result;
}

const char* command_line_usage() {
    return "Usage: tavmer [OPTIONS] [CONFIG [ARGS...]]\n"
           "Shows a BBS node's screens to the caller that DOOR.SYS describes.\n"
           "CONFIG is the door's configuration file (default TAVMER.CNF); the\n"
           "ARGS behind it are ignored. Options come before CONFIG.\n"
           "\n"
           "Options:\n"
           "  --line=LINE   the caller's line, instead of the serial port that\n"
           "                DOOR.SYS names (COMn is /dev/ttyS<n-1>):\n"
           "                  /dev/...            a serial device\n"
           "                  stdio               standard input and output\n"
           "                  fd:N                an inherited descriptor (socket, pty, tty)\n"
           "                  listen:[HOST:]PORT  wait for one telnet caller on HOST\n"
           "                                      (default 127.0.0.1); PORT 0 picks one\n"
           "  --telnet      speak telnet on an fd: or stdio line\n"
           "  --attach=PATH show the sysop's view of the door running on a node\n"
           "                without a terminal (PATH is its drop directory or the\n"
           "                tavmer.sock in it): its keys, chat and shell; Ctrl-]\n"
           "                detaches and leaves the door running\n"
           "  --help        show this help and exit\n"
           "  --version     show the version and exit\n"
           "  --            end of the options\n";
}
