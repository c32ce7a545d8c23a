// The control bytes of ASCII that the console, the video BIOS and DOS text
// files give a meaning of their own.
#pragma once

#include <cstdint>

namespace pc {

constexpr uint8_t ASCII_BEL = 0x07;
constexpr uint8_t ASCII_BS = 0x08;
constexpr uint8_t ASCII_TAB = 0x09;
constexpr uint8_t ASCII_LF = 0x0A;
constexpr uint8_t ASCII_FF = 0x0C;
constexpr uint8_t ASCII_CR = 0x0D;
// Ctrl-Z: DOS ends a text file at it.
constexpr uint8_t ASCII_SUB = 0x1A;
constexpr uint8_t ASCII_ESC = 0x1B;

}  // namespace pc
