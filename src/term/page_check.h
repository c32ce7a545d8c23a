// The check at every line end and the paging state it keeps, shared with
// the display of screen files and chat.
#pragma once

#include <cstdint>

enum prompt_styles : uint8_t {
    PROMPT_MORE = 0,            // MORE without Redisplay
    PROMPT_MORE_REDISPLAY = 1,  // MORE with Redisplay
    PROMPT_ANY_KEY = 2,         // press-any-key at every page
};

extern uint8_t paging_on;
extern uint8_t prompt_style;
extern uint8_t stop_display;
extern uint8_t continuous_mode;
extern uint8_t redisplay_request;
extern int16_t line_count;

// The paging state as at program start, for a door run again in the same
// process (the whole-door fuzzer): its last run may have ended inside a
// line end's check.
void paging_reset();

void page_check();
// How many line ends from here on page_check would only count, with no
// key of the sysop's waiting and no poll of the machine's due: those
// before the page's last line, once the page's length is fixed.
int16_t page_quiet_lines();
// Counts line ends that page_quiet_lines said would only be counted, as
// page_check would one by one; the polls their checks would have made
// are the caller's to count.
void page_lines_passed(int16_t lines);
