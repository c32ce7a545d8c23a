// The door's entry: everything after the machine is installed and the
// command line's options are taken off.
#pragma once

#include <optional>

#include "pc/text_file.h"

// The configuration read when the command line names none.
constexpr char DEFAULT_CONFIG[] = "TAVMER.CNF";

// argv[1], when there is one, is the configuration file's path; further
// arguments are ignored. Never returns: the door ends through its exit.
[[noreturn]] void door_main(int argc, const char* const* argv);

// The list of screens on offer, open from start-up to the end.
extern std::optional<pc::TextFile> list_file;

// Reads the next token of the list into line_buf; false at the end.
bool read_list_token();
// The token in line_buf ends the list: it begins with the digit 9.
bool list_end_token();
