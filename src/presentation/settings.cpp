// Reads the presentation settings that follow the configuration header.
#include "presentation/settings.h"

#include <cstring>
#include <string>

#include "caller/text_scan.h"

int16_t menu_count;
std::string list_path;
int16_t continue_prompt;
int16_t credit_enabled;
int16_t credit_applied;
char line_buf[LINE_BUF_SIZE];

namespace {

// The list path's line step takes at most this much, its line end
// included, so a path keeps at most one character less.
constexpr int LIST_PATH_LINE_MAX = LIST_PATH_SIZE - 1;

void settings_copy(char* target, size_t size, const std::string& text) {
    size_t n = text.size() < size - 1 ? text.size() : size - 1;
    std::memcpy(target, text.data(), n);
    target[n] = '\0';
}

// A 16-bit setting: a number beyond it wraps. Left alone when there is none.
void settings_number(pc::TextFile& config, int16_t& setting) {
    long value = 0;
    if (scan_decimal(config, value)) setting = static_cast<int16_t>(value);
}

// Line 6: the number, then the rest of the line, which lands in the
// scratch line and is not used.
void settings_menu_count(pc::TextFile& config) {
    settings_number(config, menu_count);
    std::string rest;
    if (scan_line(config, rest)) settings_copy(line_buf, sizeof line_buf, rest);
}

// Line 7: the path without its line end. A longer line is cut at the
// step's limit and its remainder is what lines 8 and 9 read.
void settings_list_path(pc::TextFile& config) {
    std::string line;
    if (!scan_line(config, line, LIST_PATH_LINE_MAX)) return;
    scan_cut_line_end(line, LIST_PATH_LINE_MAX);
    list_path.assign(line, 0, LIST_PATH_SIZE - 1);
}

}  // namespace

void read_presentation_settings(pc::TextFile& config) {
    settings_menu_count(config);
    settings_list_path(config);
    // Lines 8 and 9 are two numbers in a row: text after line 8's number
    // stops line 9's read, and the flag stays off.
    settings_number(config, continue_prompt);
    settings_number(config, credit_enabled);
}
