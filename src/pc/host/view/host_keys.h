// The sysop's keys as the PC keyboard gives them: what ncurses decodes from
// the terminal turned into (ASCII, scan code) pairs.
#pragma once

#include <string>

#include "pc/keyboard.h"

namespace pc::host {

struct CursesCalls;

// Teaches ncurses the modified function key sequences (Shift, Ctrl and Alt
// with F1 to F10) and the Home and End variants that terminals send but a
// terminal description may leave out, so that Ctrl-F10 arrives as such
// under TERM=screen too. Needs the curses screen up; keeps every sequence
// the description already binds.
void host_keys_define(const CursesCalls& curses);

// The PC key for an ncurses key code (wget_wch said KEY_CODE_YES); false
// for a code the PC keyboard has no key for.
bool host_keys_from_code(int code, Key& key);

// The PC key for a typed character (wget_wch said OK); false for a
// character the PC cannot type, one code page 437 has no glyph for.
bool host_keys_from_char(char32_t ch, Key& key);

// What a terminal of the pcansi kind sends for a PC key, appended to bytes:
// characters as UTF-8, the cursor keys and Home as ANSI sequences. Keys
// with nothing to send add nothing. For keys that reach the shell as PC
// keys (typed ahead of it, or from an attached sysop).
void host_keys_to_terminal(const Key& key, std::string& bytes);

}  // namespace pc::host
