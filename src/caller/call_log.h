// The call log (--log=FILE): one line for each event of the call, each
// with the date and time, the node and the process id, so that the nodes
// of a BBS can share one file. Nothing secret is written: no password.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The --log value; empty: no log, and no file is written.
extern std::string call_log_path;

// Opens the log, before anything can fail, so that a start that fails
// leaves its reason there: from now on every diagnostic is logged too. A
// log that cannot be opened is one warning; only the first call tries.
void call_log_open();
// The drop file has been read: the lines name the node from now on.
void call_log_node_known();
// Records the start: the caller, the line, the minutes, and who is at the
// line's other end when the machine can say. Opens the log if need be.
void call_log_start();
// Records the end: the reason in words and the errorlevel.
void call_log_end(int16_t code);

// As at program start: no log open, none tried, no path; for a door run
// again in the same process (the whole-door fuzzer).
void call_log_reset();

// The line for one event, as written (tests).
std::string call_log_line(int32_t calendar_time, std::string_view text);
