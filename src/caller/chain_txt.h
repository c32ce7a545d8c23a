// The CHAIN.TXT reader: WWIV's drop file (Synchronet writes it too), one
// value a line: the caller's record number, alias and real name, the
// screen, security level, ANSI, local or remote, seconds left, the speed
// and COM port, the sysop, uploads and downloads.
#pragma once

#include <string_view>

#include "caller/drop_reader.h"

// Line 20 holds this instead of a speed for a caller at the console.
constexpr char CHAIN_LOCAL_SPEED[] = "KB";

// Reads the file into caller_info. A file that ends before line 21 (the
// COM port), or a bad value, fails the read; lines 22 to 31 are read when
// they are there.
DropRead read_chain_txt(std::string_view path, pc::TextFileRead& found);
