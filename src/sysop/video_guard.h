// The filter in front of the video service that keeps rows 23 and 24 for
// the status bar. It owns its place in the chain: start-up installs it,
// the exit takes it out again.
#pragma once

#include "pc/video.h"

// Puts the guard in front of whatever handles the video service now.
void guard_install();
// Gives the video service back to the handler found at install.
void guard_remove();
// While the bar is being drawn its writes reach rows 23 and 24.
void guard_let_bar_through(bool drawing);

void video_guard(pc::VideoRequest& request);
void scroll_text_area();
