// Which drop file describes the caller: DOOR.SYS when the drop directory
// has one, else DOOR32.SYS; and the --drop option that names the drop
// directory, or a drop file in it, instead of configuration line 1.
#pragma once

#include <string>

// The --drop value; empty when the configuration's line 1 stands.
extern std::string drop_option;

// Reads the caller's drop file into caller_info. When none can be read it
// says so on standard output, names the path on standard error and ends
// the process with code 1.
void read_drop_file();
