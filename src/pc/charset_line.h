// The caller's character set, between the door and the line device: the
// bytes out go door -> charset -> the line (its telnet and its buffer),
// the bytes in the other way round. CP437, the default, passes every byte
// as it is; UTF-8 puts the two filters in.
#pragma once

#include "pc/line.h"

namespace pc {

enum class charset { cp437, utf8, automatic };

// The command line's choice; automatic means the probe decides.
void charset_set(charset chosen);
// What the caller's bytes are: cp437 or utf8 (automatic reads cp437
// until the probe has settled it).
charset charset_chosen();
// The command line asked the probe to decide.
bool charset_automatic();

// The line the door's driver should use for this device: the device
// itself for CP437 (or no device), else the one filtering line wrapped
// round it (for automatic too, passing bytes as they are until settled).
// There is one caller's line a process.
Line* charset_line_wrap(Line* device);

// The probe's side of the filtering line (automatic only). From begin to
// settle every byte the caller sends is held back, in order, and a cursor
// position report among them (ESC [ row ; column R) is taken out.
void charset_probe_begin();
// The column of the report once one has come (1 is the first), else 0.
int charset_probe_column();
// Decides: the held bytes go on to the door, read as the chosen set (the
// caller's typing during the probe is kept), and so does all after them.
void charset_probe_settle(charset chosen);

}  // namespace pc
