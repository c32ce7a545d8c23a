// The messages between a door and an attached sysop's view: the Screen as
// frames (the whole of it first, then the cells that changed), the sysop's
// keys as PC key codes back, the call's end, and a refusal. Each message is
// one packet of a sequenced-packet socket, so none is ever cut or merged;
// the encoding is pure and checks everything it reads.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "pc/keyboard.h"
#include "pc/screen.h"

namespace pc {

enum class frame_type : char {
    screen = 'F',   // door to view: cursor, then runs of changed cells
    key = 'K',      // view to door: one PC key
    end = 'E',      // door to view: the call is over, with its errorlevel
    refused = 'X',  // door to view: not this view, and why
    size = 'S',     // view to door: the text rows its terminal shows
};

// The largest message: a full frame, one run of every cell.
constexpr size_t FRAME_MAX_SIZE = 1 + 4 + 4 + SCREEN_ROWS * SCREEN_COLS * 2;

// The type of a message; false for an empty one.
bool frame_type_of(std::string_view message, frame_type& type);

// What brings a view that shows `shown` to `now`: every cell when full is
// set, else the changed ones and the cursor. Empty when nothing changed.
std::string frame_screen(const Screen& shown, const Screen& now, bool full);
// Applies a screen message; false (and the screen as it may be half
// changed) for a message that is not a well-formed one.
bool frame_apply(std::string_view message, Screen& screen);

std::string frame_key(const Key& key);
bool frame_read_key(std::string_view message, Key& key);

// The errorlevel is the low byte of the exit code, as the BBS sees it.
std::string frame_end(int errorlevel, std::string_view reason);
bool frame_read_end(std::string_view message, int& errorlevel, std::string& reason);

// The rows of the text area the view's terminal shows beside the bar (1
// to 23), for the pty of the shell the sysop runs from it.
std::string frame_size(int text_rows);
bool frame_read_size(std::string_view message, int& text_rows);

std::string frame_refused(std::string_view reason);
bool frame_read_refused(std::string_view message, std::string& reason);

}  // namespace pc
