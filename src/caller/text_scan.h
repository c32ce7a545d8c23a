// The reading steps shared by the configuration and drop-file readers,
// with the semantics of the formatted reads they stand for: a word or a
// number first skips white space (blanks, tabs, line ends); a number that
// is not there stores nothing; a line is read as fgets reads it.
#pragma once

#include <cstdint>
#include <string>

#include "caller/fixed_text.h"
#include "pc/text_file.h"

// Longest line a line step takes, its line end included.
constexpr int SCAN_LINE_MAX = 98;

// Skips white space, then takes characters up to the next white space.
// False (and nothing taken) at the end of the file.
bool scan_word(pc::TextFile& file, std::string& word);
// Skips white space, then reads an optionally signed decimal number.
// False when no digit stands there; the value is then left alone.
bool scan_decimal(pc::TextFile& file, long& value);
// The same for a hexadecimal number (0-9, A-F in either case), which may
// stand behind a 0x as fscanf allows.
bool scan_hex(pc::TextFile& file, unsigned long& value);
// Up to and including the next line end, at most max characters. False
// when nothing at all could be read (end of file).
bool scan_line(pc::TextFile& file, std::string& line, int max = SCAN_LINE_MAX);
// One line step whose result is thrown away.
bool scan_rest_of_line(pc::TextFile& file);
// Removes the line end that a line step left at the end of a line: the
// last character when it is the line end, or when the step stopped at its
// limit (then the last character of the text is cut, as the format says).
void scan_cut_line_end(std::string& line, int max);

// A whole line into a fixed text, its line end cut; the text keeps its
// value at the end of the file.
template <size_t CAPACITY>
void scan_text_line(pc::TextFile& file, fixed_text<CAPACITY>& text) {
    std::string line;
    if (!scan_line(file, line)) return;
    scan_cut_line_end(line, SCAN_LINE_MAX);
    text.assign(line);
}

// The standard decimal conversion of a whole text (leading white space and
// a sign allowed, stops at the first non-digit, no digits give 0).
long scan_atol(const std::string& text);
