// The console device: bytes written to the console (the door's direct
// console output and its standard output alike) are turned into video
// requests by a byte-at-a-time ANSI state machine. It never touches the
// Screen itself: every effect is a call through the video chain, so a
// filter there sees every writer alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace pc {

// Writes one byte to the console.
void console_putc(uint8_t byte);
// Bytes written as console_putc writes them one by one.
void console_put_run(const uint8_t* bytes, size_t count);
void console_write(std::string_view bytes);
// What the console shows of a byte it would otherwise act on.
constexpr char CONSOLE_STAND_IN = '?';
// Text from outside the door made safe to show: every byte the console
// acts on (CR, LF, BS, BEL, TAB, ESC) becomes CONSOLE_STAND_IN, every
// other byte is its glyph. Written to the console it shows and does
// nothing else.
std::string console_shown(std::string_view text);
// The attribute the console now writes with (SGR state).
uint8_t console_attr();
// Forgets a half-read sequence and the SGR state (for tests and start-up).
void console_reset();

// What a program run on the console may change and the door expects back
// as it was: tab stops, colours, the saved cursor, a half-read sequence.
// One saved copy; restoring keeps the tap.
void console_save_state();
void console_restore_state();

// Every byte given to the console, in order, is also passed to this tap
// when one is set (the simulated machine records the local transcript).
using console_tap = void (*)(uint8_t byte);
void console_set_tap(console_tap tap);

}  // namespace pc
