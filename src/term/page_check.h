// Paged display of screen files: the paging state shared by the display,
// the line-end check and chat.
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

// The stream buffer a screen file is read through.
constexpr int SCREEN_BUFFER_SIZE = 4096;

// The paging state as at program start, for a door run again in the same
// process (the whole-door fuzzer): its last run may have ended inside a
// line end's check.
void paging_reset();

void show_file(const char* name);
void page_check();
// Waits until the caller has what the display wrote, his keys meanwhile
// the display's (an abort key drops what has not gone, any other is thrown
// away); nothing he typed before is left for the next prompt. True when
// an abort key came.
bool display_catch_up();
