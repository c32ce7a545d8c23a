// The configuration header: where the drop files are, the BBS's name,
// whether the host is PCBoard, and the IRQ and base of an extra port.
#pragma once

#include <string_view>

#include "pc/text_file.h"

// Reads header lines 1 to 5 into caller_info and returns the file, still
// positioned at line 6 for the presentation settings. When the file cannot
// be opened it says so on standard output and ends the process with code 1.
pc::TextFile read_door_config(const char* path);
// The header alone, from a configuration already open (tavmer --check).
void read_door_config_header(pc::TextFile& config);

// A file the door cannot start without is not there: says so by name on
// standard output, with what it is, its path and the reason on standard
// error, then the HINT if one is given (not in the call log), and ends the
// process with code 1.
// Nothing is up yet to give back.
[[noreturn]] void door_cannot_read(const char* name, std::string_view what, std::string_view path,
                                   int error, std::string_view hint = {});
