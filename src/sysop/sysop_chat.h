// The sysop breaking into the call to type with the caller.
#pragma once

#include <cstdint>

constexpr uint8_t CHAT_WRAP_WIDTH = 76;
constexpr int WORD_BUF_SIZE = 90;

extern uint8_t wrap_width;
extern int8_t chat_column;
extern int8_t word_len;
extern char word_buf[WORD_BUF_SIZE];

void sysop_chat();
void chat_put(uint8_t c);
void wrap_word();
