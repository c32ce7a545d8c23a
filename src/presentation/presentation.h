// What the door is for: the welcome screen, the menu or the list of
// screens, the closing message, the sign-off and the time credit.
#pragma once

#include <cstdint>
#include <optional>

#include "pc/text_file.h"

// The menu screen; the door offers the menu only when it is there.
constexpr char MENU_SCREEN[] = "tavlist";

// The list of screens on offer, open from start-up to the end.
extern std::optional<pc::TextFile> list_file;

// Reads the next token of the list into line_buf; false at the end.
bool read_list_token();
// The token in line_buf ends the list: it begins with the digit 9.
bool list_end_token();

[[noreturn]] void show_menu();
int16_t ask_continue();
[[noreturn]] void closing_message();
[[noreturn]] void sign_off(int16_t code);
