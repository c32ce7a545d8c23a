// The door's colour palette. Every sequence starts with the reset
// attribute, so a colour change also ends blink or reverse left behind.
#pragma once

inline constexpr char ansi_black[] = "\x1b[0;30m";
inline constexpr char ansi_red[] = "\x1b[0;31m";
inline constexpr char ansi_green[] = "\x1b[0;32m";
inline constexpr char ansi_yellow[] = "\x1b[0;33m";
inline constexpr char ansi_blue[] = "\x1b[0;34m";
inline constexpr char ansi_magenta[] = "\x1b[0;35m";
inline constexpr char ansi_cyan[] = "\x1b[0;36m";
inline constexpr char ansi_white[] = "\x1b[0;37m";
inline constexpr char ansi_bright_black[] = "\x1b[0;1;30m";
inline constexpr char ansi_bright_red[] = "\x1b[0;1;31m";
inline constexpr char ansi_bright_green[] = "\x1b[0;1;32m";
inline constexpr char ansi_bright_yellow[] = "\x1b[0;1;33m";
inline constexpr char ansi_bright_blue[] = "\x1b[0;1;34m";
inline constexpr char ansi_bright_magenta[] = "\x1b[0;1;35m";
inline constexpr char ansi_bright_cyan[] = "\x1b[0;1;36m";
inline constexpr char ansi_bright_white[] = "\x1b[0;1;37m";
