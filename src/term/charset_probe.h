// --charset=auto: at the start of the call the caller's terminal is asked
// whether it speaks UTF-8. After a carriage return the door sends one
// character of known width in UTF-8 (U+00E9, two bytes) and a cursor
// position request (ESC [ 6 n). A UTF-8 terminal shows one character and
// answers column 2; any other shows the two bytes as two characters
// (column 3) or answers nothing. No answer within CHARSET_PROBE_WAIT_MS
// (and the line's time for the bytes) means CP437. The line is cleared after it, so nothing of the
// probe stays on the caller's screen, and whatever the caller typed meanwhile is kept.
#pragma once

#include <cstdint>
#include <string>

// How long the terminal's answer may take beyond the time the line needs
// to carry it: a telnet round trip across the world is a fraction of it,
// and a terminal answers at once.
constexpr int64_t CHARSET_PROBE_WAIT_MS = 1000;
// What crosses the line before the answer is in, at the drop file's speed:
// the telnet opening (15 bytes), the probe (7) and the report (up to 10),
// rounded up. At 300 bps that adds 1.3 s, at 2400 bps 0.17 s, at 38400
// 10 ms.
constexpr int64_t CHARSET_PROBE_LINE_BYTES = 40;

// The probe's bytes: CR, U+00E9 in UTF-8, the cursor position request.
inline constexpr char CHARSET_PROBE[] = "\r\xC3\xA9\x1b[6n";
// What clears the probe away again: CR and erase to the end of the line.
inline constexpr char CHARSET_PROBE_CLEAR[] = "\r\x1b[K";

// Runs the probe when the command line said auto (a caller at the local
// console, or one whose drop file says no ANSI, is not asked: CP437).
void charset_probe();
// What was chosen and why, for the call log ("utf8: the terminal answered
// column 2"); empty unless the choice was automatic.
const std::string& charset_probe_note();
// No probe made, as at program start (the whole-door fuzzer runs calls
// one after another in one process).
void charset_probe_reset();
// The character set in a word for the sysop's bar: "UTF-8" or "CP437",
// with "auto" when the probe chose it.
std::string charset_shown();
