// The call log (--log=FILE): one line for each event of the call, each
// with the date and time, the node and the process id, so that the nodes
// of a BBS can share one file. Nothing secret is written: no password.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The --log value; empty: no log, and no file is written.
extern std::string call_log_path;

// Opens the log and records the start: the caller, the line, the minutes.
// A log that cannot be opened is one warning on standard error.
void call_log_start();
// Records the end: the reason in words and the errorlevel.
void call_log_end(int16_t code);

// The line for one event, as written (tests).
std::string call_log_line(int32_t calendar_time, std::string_view text);
