// Paged display of screen files, the caller's keys able to stop it.
#pragma once

// The stream buffer a screen file is read through.
constexpr int SCREEN_BUFFER_SIZE = 4096;

void show_file(const char* name);
// Waits until the caller has what the display wrote, his keys meanwhile
// the display's (an abort key drops what has not gone, any other is thrown
// away); nothing he typed before is left for the next prompt. True when
// an abort key came.
bool display_catch_up();
