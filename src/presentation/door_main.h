// The door's entry: everything after the machine is installed and the
// command line's options are taken off.
#pragma once

// The configuration read when the command line names none.
constexpr char DEFAULT_CONFIG[] = "TAVMER.CNF";

// argv[1], when there is one, is the configuration file's path; further
// arguments are ignored. Never returns: the door ends through its exit.
[[noreturn]] void door_main(int argc, const char* const* argv);
