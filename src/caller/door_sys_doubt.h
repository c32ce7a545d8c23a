// A DOOR.SYS that reads, but whose lines say it is no DOOR.SYS: a host's
// file of another kind chosen by mistake (TRIBBS.SYS has the caller's
// number where DOOR.SYS has its port). The reader trusts the format, so
// the call keeps what the file says; the sysop is told.
#pragma once

#include <string>

#include "pc/text_file.h"

// Empty when line 1 is a port ("COMn:") and line 19 a number of minutes;
// else what is wrong, as one sentence for the log and --check. The file
// is read again from its start, as the reader found it.
std::string door_sys_doubt(pc::TextFile& file);
