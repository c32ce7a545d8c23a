// The DOOR32.SYS reader: eleven lines that hosts of today write beside or
// instead of DOOR.SYS, carrying the caller's inherited line handle.
#pragma once

#include <cstdint>
#include <string_view>

#include "caller/drop_reader.h"

// The comm types of line 1.
constexpr long DOOR32_LOCAL = 0;
constexpr long DOOR32_SERIAL = 1;
constexpr long DOOR32_TELNET = 2;
// Screen length given to a DOOR32.SYS caller, which the format does not tell.
constexpr int16_t DOOR32_SCREEN_LINES = 24;
// The name the shell's message uses when the format tells none.
constexpr char DOOR32_SYSOP_NAME[] = "Sysop";

// What a drop file without these fields leaves: a local caller until the
// file names a line, no speed programmed or known, a 24-line screen, the
// sysop as "Sysop", and this node.
void drop_caller_defaults(int16_t node);

// Reads the file into caller_info. A caller on a line (comm type 1 or 2)
// has the handle of line 2 offered to the machine as the caller's line;
// the machine refuses it (a negative one too) unless it is open or the
// command line named the line.
// A missing line keeps its default; a bad value fails the read. A line
// longer than the reader keeps is still one line.
DropRead read_door32_sys(std::string_view path, pc::TextFileRead& found);
