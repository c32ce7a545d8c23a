// The program: reads the command line, builds the Linux machine on the line
// it names, puts the sysop's view up when there is a terminal for it, and
// hands over to the door.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "caller/call_log.h"
#include "caller/drop_file.h"
#include "pc/charset_line.h"
#include "pc/diagnostic.h"
#include "pc/host/line/line_choice.h"
#include "pc/host/machine/host_diagnostics.h"
#include "pc/host/machine/host_machine.h"
#include "pc/host/machine/host_signals.h"
#include "pc/host/view/attach_client.h"
#include "pc/host/view/host_view.h"
#include "pc/host/view/node_registry.h"
#include "pc/host/view/view_choice.h"
#include "pc/machine.h"
#include "presentation/command_line.h"
#include "presentation/door_check.h"
#include "presentation/door_main.h"

namespace {

constexpr int USAGE_EXIT_CODE = 2;
// tavmer --attach's code for no door to show.
constexpr int ATTACH_NO_DOOR_EXIT_CODE = 1;

// Whether --view=none is among the arguments, wherever the bad one was:
// the host that says so has said its terminal is the caller's.
bool main_view_none_said(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--view=none" ||
            (arg == "--view" && i + 1 < argc && argv[i + 1] == std::string_view("none")))
            return true;
    }
    return false;
}

// A terminal's sysop gets the usage; where standard error may be
// the caller's, the system log gets the one line and nobody the usage.
int main_usage_error(const std::string& error, bool view_none_said) {
    if (pc::host::host_diagnostics_usage_unseen(view_none_said)) {
        pc::host::host_diagnostics_system_log(pc::severity::error, "tavmer: " + error + "\n");
    } else {
        fprintf(stderr, "tavmer: %s\n%s", error.c_str(), command_line_short_usage());
    }
    return USAGE_EXIT_CODE;
}

pc::host::view_where main_view_where(const std::string& view) {
    if (view == "local") return pc::host::view_where::local;
    if (view == "none") return pc::host::view_where::none;
    return pc::host::view_where::unsaid;
}

// The sysop's view goes up only on a terminal that is not the caller's.
void main_start_view(pc::host::view_where where, const pc::host::LineChoice& line) {
    if (!pc::host::view_choice_local(where, line)) {
        if (where == pc::host::view_where::local)
            pc::diagnostic(pc::severity::warning,
                           "tavmer: --view=local, but standard output is not a terminal apart "
                           "from the caller's line; running without the view\n");
        return;
    }
    if (!pc::host::view_start() && isatty(STDIN_FILENO))
        pc::diagnostic(pc::severity::warning,
                       "tavmer: " + pc::host::view_start_failure() + "; running without it\n");
}

// --attach=N is node N of the list of running doors; anything else is the
// drop directory or the socket.
int main_attach(const std::string& where) {
    if (!where.empty() && where.find_first_not_of("0123456789") == std::string::npos &&
        where.size() <= 5) {
        std::string socket;
        std::string error;
        if (!pc::host::node_registry_socket_of(std::stoi(where), socket, error)) {
            fprintf(stderr, "tavmer: %s\n", error.c_str());
            return ATTACH_NO_DOOR_EXIT_CODE;
        }
        return pc::host::attach_run(socket);
    }
    return pc::host::attach_run(where);
}

// tavmer --check: the findings on standard output, one a line, and the
// summary; 0 only when a call would start with everything it shows.
int main_check(const CommandLine& command) {
    pc::host::LineChoice line;
    std::string error;
    if (!pc::host::line_choice_parse(command.line_choice, command.telnet, line, error)) {
        fprintf(stderr, "tavmer: %s\n%s", error.c_str(), command_line_short_usage());
        return USAGE_EXIT_CODE;
    }
    drop_option = command.drop;
    CheckRequest request;
    request.config_path = command.door_args.size() > 1 ? command.door_args[1] : DEFAULT_CONFIG;
    request.line = command.line_choice;
    if (command.telnet && !request.line.empty()) request.line += " telnet";
    if (line.kind == pc::host::line_kind::device) request.line_device = line.path;
    request.log_path = command.log;
    request.user = geteuid();
    std::vector<CheckFinding> findings = door_check(request);
    for (const CheckFinding& finding : findings)
        fputs(door_check_line(finding).c_str(), stdout);
    fputs(door_check_summary(findings).c_str(), stdout);
    return door_check_exit_code(findings);
}

}  // namespace

int main(int argc, char** argv) {
    CommandLine command = command_line_parse(argc, argv);
    switch (command.action) {
        case command_action::help:
            fputs(command_line_usage(), stdout);
            return 0;
        case command_action::version:
            puts(TAVMER_VERSION_LINE);
            return 0;
        case command_action::attach:
            return main_attach(command.attach_path);
        case command_action::check:
            return main_check(command);
        case command_action::nodes:
            return pc::host::node_registry_print();
        case command_action::error:
            return main_usage_error(command.error, main_view_none_said(argc, argv));
        case command_action::run:
            break;
    }
    pc::host::LineChoice line;
    std::string error;
    if (!pc::host::line_choice_parse(command.line_choice, command.telnet, line, error)) {
        return main_usage_error(error, command.view == "none");
    }

    drop_option = command.drop;
    call_log_path = command.log;
    pc::charset_set(command.charset == "utf8"   ? pc::charset::utf8
                    : command.charset == "auto" ? pc::charset::automatic
                                                : pc::charset::cp437);

    // Before any descriptor of the door's own can take a closed standard
    // error's number, and before the machine's listener announces its port.
    pc::host::host_diagnostics_setup(line, command.view == "none");
    pc::host::host_signals_install();
    // Never destroyed: the process ends in the machine's exit.
    auto* machine = new pc::host::HostMachine(line);
    pc::install_machine(machine);
    main_start_view(main_view_where(command.view), line);

    std::vector<const char*> door_argv;
    for (const std::string& arg : command.door_args)
        door_argv.push_back(arg.c_str());
    door_argv.push_back(nullptr);
    door_main(int(command.door_args.size()), door_argv.data());
}
