// Output to the caller and the local console at once: the local console
// is always written first, then the caller unless the caller is local.
#pragma once

#include <cstddef>
#include <cstdint>

void put_both(const char* text);
// To the caller alone, and nothing when the caller is at the console.
void put_caller_char(uint8_t c);
// The echo of a character the caller typed: to the caller unless the
// caller's terminal already shows it.
void put_caller_echo(uint8_t c);
// put_line's flags: a bell for the caller after the text, and a line end.
constexpr int PUT_NO_BELL = 0;
constexpr int PUT_BELL = 1;
constexpr int PUT_SAME_LINE = 0;
constexpr int PUT_NEW_LINE = 1;
void put_line(const char* text, int bell, int new_line);
// The same for text from the drop file: the caller gets it as it stands,
// the local console shows it without obeying a control byte in it.
void put_line_shown(const char* text, int bell, int new_line);
void put_color(const char* sequence);
// An error or warning: bright red, the text, a line end, a bell.
void put_error_line(const char* text);
void new_lines(uint8_t count);
void erase_chars(int16_t count);
void put_char_paged(uint8_t c);
// Bytes of a screen as put_char_paged writes them one by one, where only
// the last may be a line end (its page check comes after all of them).
void put_run_paged(const uint8_t* bytes, size_t count);
void clear_local_area();
void clear_screen();
// Clears the caller's screen alone: ANSI's clear, or a form feed without it.
void clear_caller_screen();
// Takes a prompt of this many columns off the line again.
void erase_prompt(int16_t width);
int set_cursor_visible(int flag);
int delay_ticks(uint16_t count);
int file_missing(const char* path);
char* trim_right(char* text);
