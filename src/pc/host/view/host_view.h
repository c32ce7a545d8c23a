// The sysop's view on the host: the Screen mirrored to the terminal with
// ncursesw, and the terminal's keys turned into PC key codes.
#pragma once

#include <string>

#include "pc/keyboard.h"
#include "pc/screen.h"

namespace pc::host {

// Takes over the terminal when standard input and output are one and it
// is not the caller's line; false (and nothing changed) otherwise. The
// system's ncursesw is loaded here, the first time: a door that never
// starts a view never maps it.
bool view_start();
// Why the last view_start said false, for the sysop: the terminal cannot
// show the view, or curses cannot be loaded.
std::string view_start_failure();
bool view_active();
// Draws what changed on the Screen since the last refresh.
void view_refresh();
// Reads the keys the terminal has waiting into the keyboard queue (or
// the sink).
void view_read_keys();
// Draws this Screen instead of the machine's (an attached door's); null
// for the machine's own again.
void view_show(const Screen* source);
using view_key_sink = void (*)(const Key& key);
// The sysop's keys go here instead of the keyboard queue; null to undo.
void view_set_key_sink(view_key_sink sink);
// A line of the renderer's own over the terminal's last row; empty for none.
void view_set_hint(const std::string& hint);
// The rows of the text area the terminal shows beside the bar now (1 to
// 23), as the layout has them; 0 when no view is drawn.
int view_text_rows();
// The descriptor to poll for keys, -1 when no view is up.
int view_input_fd();
// Gives the terminal back as it was. Safe to call more than once.
void view_stop();
// The part of view_stop that is safe inside a signal handler.
void view_stop_from_signal();

}  // namespace pc::host
