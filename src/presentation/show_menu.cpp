// The file menu and the continue question.
#include "presentation/show_menu.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "caller/caller_info.h"
#include "presentation/closing.h"
#include "presentation/door_main.h"
#include "presentation/settings.h"
#include "term/colors.h"
#include "term/output.h"
#include "term/prompts.h"
#include "term/show_file.h"

namespace {

constexpr int ANSWER_BUF_SIZE = 50;

// The answer field: one blank makes the line editor take two characters;
// the bytes behind stay zero, so the answer is always terminated.
char answer_buf[ANSWER_BUF_SIZE] = {};

void ask(const char* question) {
    put_line(question, PUT_NO_BELL, PUT_SAME_LINE);
    std::memset(answer_buf, 0, 3);
    answer_buf[0] = ' ';
    input_line(answer_buf);
}

void ask_menu_choice() {
    if (caller_info.ansi_enabled)
        std::snprintf(line_buf, sizeof line_buf, "%sWhich File Would You Like To See ?%s (1 - %d) ",
                      ansi_bright_green, ansi_bright_white, menu_count);
    else
        std::snprintf(line_buf, sizeof line_buf, "Which File Would You Like To See ? (1 - %d) ",
                      menu_count);
    ask(line_buf);
}

void invalid_selection() {
    put_error_line("\r\nInvalid Selection!\r\n");
    delay_ticks(36);
}

// Reads the list up to the chosen entry; line_buf keeps whatever was read
// last when the list ends before it.
void find_entry(long choice) {
    for (long n = 1; n <= choice; ++n) {
        if (!read_list_token()) break;
        if (list_end_token()) break;
    }
}

void show_entry(long choice) {
    find_entry(choice);
    if (!file_missing(line_buf)) {
        show_file(line_buf);
    } else {
        put_error_line("Unable to Open File!");
    }
    list_file->rewind();
    new_lines(1);
    wait_any_key();
}

}  // namespace

void show_menu() {
    for (;;) {
        clear_local_area();
        show_file(MENU_SCREEN);
        ask_menu_choice();
        if (answer_buf[0] == 'C') {
            caller_info.ansi_enabled = caller_info.ansi_enabled ? 0 : 1;
            continue;
        }
        if (answer_buf[0] == 'X') closing_message();
        long choice = std::strtol(answer_buf, nullptr, 10);
        if (choice > menu_count || choice < 1)
            invalid_selection();
        else
            show_entry(choice);
    }
}

int16_t ask_continue() {
    if (caller_info.ansi_enabled)
        std::snprintf(line_buf, sizeof line_buf, "%sWould You Like To Continue ? %s(%sY%s/n) ",
                      ansi_bright_green, ansi_bright_yellow, ansi_bright_red, ansi_bright_yellow);
    else
        std::snprintf(line_buf, sizeof line_buf, "Would You Like To Continue ? (Y/n) ");
    ask(line_buf);
    return answer_buf[0] == 'N' ? 0 : 1;
}
