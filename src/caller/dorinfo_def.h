// The DORINFOn.DEF reader: RBBS-PC's drop file, written by QuickBBS,
// RemoteAccess, Synchronet, WWIV and many more, one value a line: the
// BBS, the sysop's first and last name, the COM port, its speed, the
// caller's first and last name, city, graphics, security level and
// minutes left. The n of the name is the node.
#pragma once

#include <string_view>

#include "caller/drop_reader.h"

// The graphics values of line 10: 0 plain text, 1 ANSI, 2 Avatar, 3 ANSI
// and Avatar; every one but 0 is an ANSI caller to the door.
constexpr long DORINFO_GRAPHICS_MAX = 3;

// The node a file's name tells: DORINFO1.DEF to DORINFO9.DEF are nodes 1
// to 9, DORINFOA.DEF to DORINFOZ.DEF 10 to 35 (any case); 0 for a name
// that is no DORINFOn.DEF.
int dorinfo_node_of(std::string_view file_name);

// Reads the file into caller_info; the node comes from its name. A file
// that ends before line 12 (the minutes left), or a bad value, fails the
// read; line 13 and anything after it are not read.
DropRead read_dorinfo_def(std::string_view path, pc::TextFileRead& found);
