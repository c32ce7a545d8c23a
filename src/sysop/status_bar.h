// The sysop's two-line status bar on rows 23 and 24 of the local screen,
// and the clock on its first page.
#pragma once

#include <cstdint>

constexpr uint8_t STATUS_ATTR = 0x70;
constexpr int32_t CLOCK_REFRESH_SECONDS = 60;

void status_bar(int16_t status_page);
void status_clock();
// Forgets the page shown and the clock's last refresh.
void status_bar_reset();
