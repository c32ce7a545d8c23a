// The caller's character set, between the door and the line device: the
// bytes out go door -> charset -> the line (its telnet and its buffer),
// the bytes in the other way round. CP437, the default, passes every byte
// as it is; UTF-8 puts the two filters in.
#pragma once

#include "pc/line.h"

namespace pc {

enum class charset { cp437, utf8 };

void charset_set(charset chosen);
charset charset_chosen();

// The line the door's driver should use for this device: the device
// itself for CP437 (or no device), else the one filtering line wrapped
// round it. There is one caller's line a process.
Line* charset_line_wrap(Line* device);

}  // namespace pc
