// Where the door's diagnostics go on Linux. Standard error is the sysop's
// on a terminal or under a BBS that logs it, but under inetd it is the
// caller's socket and under a BBS's pty the caller's screen: a caller must
// never read "tavmer: cannot read ..." glued to his echo. There, and when
// standard error is closed or the sysop says the terminal is not his
// (--view=none), they go to the system log instead (ident tavmer, with the
// pid, facility user).
#pragma once

#include <string_view>

#include "pc/diagnostic.h"
#include "pc/host/line/line_choice.h"

namespace pc::host {

// Decides from the line the command line names and --view, before the
// machine writes anything.
void host_diagnostics_setup(const LineChoice& line, bool view_none);
// The caller's line is open on these descriptors (it may be one a drop
// file named, or a device first known now): standard error that is the
// same file is the caller's too.
void host_diagnostics_line_opened(int in_fd, int out_fd);
// Diagnostics go to the system log, not to standard error.
bool host_diagnostics_to_system_log();
// A text that writing on fd would put where the sysop is not: the
// caller's line, a closed descriptor, a terminal under --view=none.
bool host_diagnostics_not_the_sysops(int fd);

// One diagnostic of the host's, written at once where diagnostics go.
void host_diagnostic(pc::severity level, std::string_view text);
// Each line of text to the system log, whatever was decided.
void host_diagnostics_system_log(pc::severity level, std::string_view text);

// For a bad command line, before the line is known: standard error closed,
// a socket, or the same file as standard input while that is not a
// terminal (a super-server's or a BBS's pipe), or --view=none among the
// arguments. A terminal is the sysop's, and is written to.
bool host_diagnostics_usage_unseen(bool view_none_said);

}  // namespace pc::host
