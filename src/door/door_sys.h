// The DOOR.SYS reader: the caller and the line, from the drop file the
// host BBS wrote into the drop directory, short or long form.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Reads drop_dir's DOOR.SYS into caller_info. 1 when the file cannot be
// opened, 0 otherwise, also when it ends early or holds bad values.
int16_t read_door_sys();
// The same for a drop file of the DOOR.SYS format at this path.
int16_t read_door_sys_at(std::string_view path);
// The file read_door_sys reads: DOOR.SYS in the drop directory.
std::string door_sys_path();
