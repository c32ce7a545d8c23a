// Key input: the caller's bytes and the sysop's keys through one poll,
// with the keys bound by the layers above (the sysop's hotkeys) acted on
// inside it.
#pragma once

#include <cstdint>

#include "pc/keyboard.h"

constexpr int16_t KEY_NONE = 0;
constexpr int16_t KEY_ENTER = 13;
// A key without an ASCII code reads as 256 plus its scan code.
constexpr int16_t KEY_EXTENDED = 256;
// What the poll returns after a status-bar page key.
constexpr int16_t KEY_STATUS_PAGE = -2;

constexpr uint8_t CTRL_K = 11;
constexpr uint8_t CTRL_X = 24;
constexpr uint8_t ESCAPE = 27;
constexpr uint8_t BACKSPACE = 8;
constexpr uint8_t DELETE = 127;

int16_t read_local_key();
int16_t key_waiting();
int16_t get_key();
// Nothing came in: let the machine wait a little for the next key.
void wait_for_input();
