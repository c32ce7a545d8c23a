// Where the sysop's console is: the terminal on standard input and output,
// or nowhere on this machine. On many hosts that terminal is the caller's
// (a pty the BBS feeds with the caller's keys), and a view there would hand
// the caller the sysop's hotkeys, the F5 shell among them.
#pragma once

#include "pc/host/line/line_choice.h"

namespace pc::host {

enum class view_where {
    unsaid,  // the terminal, when there is one and it is not the caller's line
    local,   // the sysop says the terminal is his
    none     // no local view and no local keys; the view is served to --attach
};

// Whether the local view is to go up on standard input and output.
bool view_choice_local(view_where where, const LineChoice& line);
// The caller's line is the very file that standard input or output is.
bool view_choice_line_is_stdio(const LineChoice& line);

}  // namespace pc::host
