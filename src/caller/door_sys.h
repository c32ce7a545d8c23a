// The DOOR.SYS reader: the caller and the line, from the drop file the
// host BBS wrote into the drop directory, short or long form.
#pragma once

#include <string>
#include <string_view>

#include "caller/drop_reader.h"

// Reads a drop file of the DOOR.SYS format, as found at this path, into
// caller_info. It fails only when the file cannot be opened: one that
// ends early or holds bad values is read as far as it goes, as the format
// always was.
DropRead read_door_sys(std::string_view path, pc::TextFileRead& found);
// The file read_door_sys reads: DOOR.SYS in the drop directory.
std::string door_sys_path();
