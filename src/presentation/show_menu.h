// The file menu and the continue question.
#pragma once

#include <cstdint>

// The menu screen; the door offers the menu only when it is there.
constexpr char MENU_SCREEN[] = "tavlist";

[[noreturn]] void show_menu();
int16_t ask_continue();
