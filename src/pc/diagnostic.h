// The door's diagnostics: lines for the sysop ("tavmer: cannot read ..."),
// never for the caller. The machine decides where they go (its standard
// error, or the system log where standard error is the caller's), and the
// call log, when one is kept, gets each of them too, so that a start that
// fails leaves its reason where the sysop looks.
#pragma once

#include <string_view>

namespace pc {

enum class severity {
    error,    // the door cannot do what it was asked (a file, the line)
    warning,  // the call goes on without something (the log, the view)
    notice    // nothing is wrong; the sysop is told (the port listened on)
};

// One or more lines, each "tavmer: ...\n".
void diagnostic(severity level, std::string_view text);

// Each line of a diagnostic, without the "tavmer: " in front or the line
// feed behind; the call log installs one.
using diagnostic_sink = void (*)(severity level, std::string_view line);
void diagnostic_sink_install(diagnostic_sink sink);

// The line without the program's name in front or the line end behind:
// the system log and the call log name the program themselves.
std::string_view diagnostic_bare(std::string_view line);

}  // namespace pc
