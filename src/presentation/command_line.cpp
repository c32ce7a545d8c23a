// The program's command line. Options stop at the first argument that is
// not one (or at "--"): what follows is the BBS's and goes to the door as
// given, however it looks.
#include "presentation/command_line.h"

#include <string>
#include <string_view>

namespace {

bool command_line_is_option(std::string_view arg) {
    return arg.size() > 1 && arg[0] == '-';
}

void command_line_fail(CommandLine& result, std::string message) {
    result.action = command_action::error;
    result.error = std::move(message);
}

// The options that take a value, as --NAME=VALUE or --NAME VALUE.
std::string* command_line_value_of(CommandLine& result, std::string_view name) {
    if (name == "--line") return &result.line_choice;
    if (name == "--drop") return &result.drop;
    if (name == "--charset") return &result.charset;
    if (name == "--log") return &result.log;
    if (name == "--view") return &result.view;
    if (name == "--attach") return &result.attach_path;
    return nullptr;
}

// Takes a value option at argv[i]; returns the index of its last argument.
int command_line_value(CommandLine& result, int argc, const char* const* argv, int i) {
    std::string_view arg = argv[i];
    size_t equals = arg.find('=');
    std::string_view name = arg.substr(0, equals);
    std::string* value = command_line_value_of(result, name);
    if (equals != std::string_view::npos) {
        *value = arg.substr(equals + 1);
    } else if (i + 1 < argc) {
        *value = argv[++i];
    } else {
        value->clear();
    }
    if (value->empty())
        command_line_fail(result, "option '" + std::string(name) + "' needs a value");
    else if (value == &result.attach_path)
        result.action = command_action::attach;
    return i;
}

// Takes the option at argv[i]; returns the index of its last argument.
int command_line_option(CommandLine& result, int argc, const char* const* argv, int i) {
    std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
        result.action = command_action::help;
    } else if (arg == "--version") {
        result.action = command_action::version;
    } else if (arg == "--telnet") {
        result.telnet = true;
    } else if (arg == "--check") {
        result.check = true;
    } else if (arg == "--nodes") {
        result.action = command_action::nodes;
    } else if (command_line_value_of(result, arg.substr(0, arg.find('=')))) {
        i = command_line_value(result, argc, argv, i);
    } else {
        command_line_fail(result, "unknown option '" + std::string(arg) + "'");
    }
    return i;
}

void command_line_check(CommandLine& result) {
    if (result.check && result.action == command_action::run) result.action = command_action::check;
    if (result.action != command_action::run && result.action != command_action::check) return;
    if (result.charset != "cp437" && result.charset != "utf8" && result.charset != "auto")
        command_line_fail(result, "'--charset=" + result.charset + "' is not cp437, utf8 or auto");
    else if (!result.view.empty() && result.view != "local" && result.view != "none")
        command_line_fail(result, "'--view=" + result.view + "' is not local or none");
    else if (result.view == "local" && result.line_choice == "stdio")
        command_line_fail(result, "--view=local cannot share standard output with a stdio line");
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
    command_line_check(result);
    if (result.action != command_action::run && result.action != command_action::check)
        return result;
    for (; i < argc; ++i)
        result.door_args.push_back(argv[i]);
    return result;
}

const char* command_line_short_usage() {
    return "Usage: tavmer [OPTIONS] [CONFIG [ARGS...]]\n"
           "Try 'tavmer --help' for the options, the files and the exit codes.\n";
}

const char* command_line_usage() {
    return "Usage: tavmer [OPTIONS] [CONFIG [ARGS...]]\n"
           "Shows a BBS node's screens to the caller that the drop file (DOOR.SYS,\n"
           "DOOR32.SYS, DORINFOn.DEF or CHAIN.TXT) describes, and gives the sysop a\n"
           "view of the call with hotkeys.\n"
           "CONFIG is the door's configuration file (default ./TAVMER.CNF); the ARGS\n"
           "behind it are ignored. Options come before CONFIG.\n"
           "\n"
           "Options:\n"
           "  --line=LINE     the caller's line, instead of the serial port that\n"
           "                  DOOR.SYS names (COMn is /dev/ttyS<n-1>) or the handle\n"
           "                  in DOOR32.SYS:\n"
           "                    /dev/...            a serial device (raw 8N1, DCD, CTS)\n"
           "                    stdio               standard input and output\n"
           "                    fd:N                an inherited descriptor (socket, pty, tty)\n"
           "                    listen:[HOST:]PORT  wait for one telnet caller on HOST\n"
           "                                        (default 127.0.0.1); PORT 0 picks one\n"
           "  --telnet        speak telnet on an fd: or stdio line\n"
           "  --drop=PATH     the node's drop directory, or its drop file, instead of\n"
           "                  configuration line 1, so one CONFIG serves every node\n"
           "  --charset=SET   the caller's character set: cp437 (default, bytes as\n"
           "                  they are), utf8 (screens sent as UTF-8, typing read as it)\n"
           "                  or auto (the caller's terminal asked at the start)\n"
           "  --log=FILE      append a line for each event of the call to FILE\n"
           "                  (start, chat, shell, time changes, credit, end)\n"
           "  --view=WHERE    where the sysop's console is: local (this terminal) or\n"
           "                  none (no view and no keys here; served to --attach only).\n"
           "                  Without it: this terminal, unless it is the caller's.\n"
           "                  Give none whenever a BBS or a daemon starts the door.\n"
           "  --check         read what a call would read (the configuration, the drop\n"
           "                  file, the list and its screens, QELDOS.DAT), say what\n"
           "                  is wrong, one line each, and exit 0 only when a call\n"
           "                  would start with every screen; opens no line, writes\n"
           "                  nothing\n"
           "  --attach=PATH   show the sysop's view of the door running on a node\n"
           "                  without a terminal (PATH is its drop directory or the\n"
           "                  tavmer.sock in it): its keys, chat and shell; Ctrl-]\n"
           "                  detaches and leaves the door running\n"
           "  --attach=N      the same for the door on node N (see --nodes)\n"
           "  --nodes         list the doors running now that serve a view: node,\n"
           "                  caller, line, since, minutes left, pid and socket\n"
           "  -h, --help      show this help and exit\n"
           "  --version       show the version and exit\n"
           "  --              end of the options\n"
           "\n"
           "Where the files are looked for:\n"
           "  CONFIG          as given, else TAVMER.CNF in the current directory\n"
           "  drop file       the file --drop names; else the first of DOOR.SYS,\n"
           "                  DOOR32.SYS, DORINFO1.DEF (or the one DORINFOn.DEF),\n"
           "                  CHAIN.TXT in the directory --drop names or configuration\n"
           "                  line 1 does\n"
           "  QELDOS.DAT      beside the drop file (the caller's time credit)\n"
           "  list, screens   the list file of configuration line 7, welcome, tavlist\n"
           "                  and the screens the list names: in the current directory\n"
           "                  unless the name holds a path; NAMEG for an ANSI caller\n"
           "  Names are matched without regard to case.\n"
           "\n"
           "Exit codes:\n"
           "  0    normal end, time limit, four minutes without an answer, sysop's F8\n"
           "  1    the configuration, the drop file or the caller's line cannot be\n"
           "       opened, or the drop file holds a bad value\n"
           "  2    a bad command-line option\n"
           "  157  the carrier was lost, or the host hung up (SIGHUP, SIGTERM, SIGINT)\n"
           "  255  the list file is missing or cannot be opened\n"
           "  tavmer --check: 0 when a call would start with every screen, else 1\n"
           "  tavmer --nodes: 0 when a door is listed, 1 when none runs\n"
           "\n"
           "Examples:\n"
           "  tavmer --drop=/bbs/node3 --line=fd:3 --telnet /bbs/doors/tavmer/TAVMER.CNF\n"
           "  tavmer --drop=/bbs/node3/door32.sys --charset=utf8 TAVMER.CNF\n"
           "  tavmer --line=stdio --log=/var/log/tavmer.log TAVMER.CNF\n"
           "See tavmer(1), and hosts.md in share/doc/tavmer for each kind of host.\n";
}
