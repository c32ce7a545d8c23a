// The sysop's two-line status bar on rows 23 and 24 of the local screen,
// and the video guard that keeps every other writer out of those rows.
#pragma once

#include <cstdint>

#include "pc/video.h"

constexpr int STATUS_TOP_ROW = 23;
constexpr int TEXT_LAST_ROW = 22;
constexpr uint8_t STATUS_ATTR = 0x70;
constexpr int32_t CLOCK_REFRESH_SECONDS = 60;

extern uint8_t bar_drawing;
extern uint8_t clock_showing;
extern uint8_t guard_busy;
extern pc::video_handler saved_video_vector;
extern char clock_text[9];
extern int32_t clock_last;
extern int16_t clock_first_call;

void status_bar(int16_t status_page);
void status_clock();
void video_guard(pc::VideoRegs& regs);
void scroll_text_area();
// Reads the time of day into clock_text, hours and minutes.
void read_clock_text();
