// The presentation settings, configuration lines 6 to 9, and the one
// scratch line the presentation formats its messages and reads its list
// tokens into.
#pragma once

#include <climits>
#include <cstdint>
#include <string>

#include "pc/text_file.h"

// The list path takes what Linux allows, not a DOS path's length: up to
// LIST_PATH_SIZE - 1 characters.
constexpr int LIST_PATH_SIZE = PATH_MAX;
constexpr int LINE_BUF_SIZE = 250;

// Highest number the file menu accepts.
extern int16_t menu_count;
// The list file that names the screens on offer. A string, not a buffer
// of the longest path: each door on a host would keep a page of it.
extern std::string list_path;
// Non-zero: ask whether to go on after each screen in list mode.
extern int16_t continue_prompt;
// Non-zero: the minutes spent in the door go back to the caller.
extern int16_t credit_enabled;
// 1 once the credit has been written back.
extern int16_t credit_applied;
// Shared scratch: a token or a formatted message stays here until the next
// one replaces it.
extern char line_buf[LINE_BUF_SIZE];

// Reads lines 6 to 9 from the configuration file the header reader left
// at line 6. A number that is not there leaves its setting at 0.
void read_presentation_settings(pc::TextFile& config);
