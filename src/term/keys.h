// Key input: the caller's bytes and the sysop's keys through one poll,
// with the sysop's hotkeys acted on inside it, and the two prompts.
#pragma once

#include <cstdint>

constexpr int16_t KEY_NONE = 0;
constexpr int16_t KEY_ENTER = 13;
constexpr int16_t KEY_EXTENDED = 256;
constexpr int16_t key_ctrl_f10 = 359;
constexpr int16_t key_status_page = -2;

constexpr int16_t KEY_F5 = KEY_EXTENDED + 0x3F;
constexpr int16_t KEY_F8 = KEY_EXTENDED + 0x42;
constexpr int16_t KEY_F10 = KEY_EXTENDED + 0x44;
constexpr int16_t KEY_HOME = KEY_EXTENDED + 0x47;
constexpr int16_t KEY_UP = KEY_EXTENDED + 0x48;
constexpr int16_t KEY_END = KEY_EXTENDED + 0x4F;
constexpr int16_t KEY_DOWN = KEY_EXTENDED + 0x50;
constexpr int16_t KEY_PGDN = KEY_EXTENDED + 0x51;

constexpr uint8_t CTRL_K = 11;
constexpr uint8_t CTRL_X = 24;
constexpr uint8_t ESCAPE = 27;
constexpr uint8_t BACKSPACE = 8;
constexpr uint8_t DELETE = 127;

int16_t read_local_key();
int16_t key_waiting();
int16_t get_key();
void input_line(char* buffer);
void wait_any_key();
// Nothing came in: let the machine wait a little for the next key.
void wait_for_input();
