// The sysop breaking into the call to type with the caller.
#pragma once

#include <cstdint>

constexpr uint8_t CHAT_WRAP_WIDTH = 76;
constexpr int WORD_BUF_SIZE = 90;

void sysop_chat();
void chat_put(uint8_t c);
void wrap_word();
// Forgets the line and the word being typed.
void chat_reset();
