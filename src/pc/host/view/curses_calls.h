// The part of ncursesw the sysop's view uses, as a table of the system's
// own functions and variables, found when a view starts. The door is not
// linked with curses: most doors run headless, and a library that is not
// loaded costs them no mapping, no relocation and no private page.
//
// curses.h gives the types (taken with decltype), the key codes, colours
// and attributes, none of which makes a link dependency. Its macros are
// turned off: a call goes through the table or it does not link.
#pragma once

#if defined(__NCURSES_H) && !defined(NCURSES_NOMACROS)
#error "curses.h is included through pc/host/view/curses_calls.h only"
#endif
#define NCURSES_NOMACROS
#include <curses.h>

#include <string>

// The table reads curses' variables where they lie; a reentrant build of
// curses has functions in their place.
static_assert(!NCURSES_REENTRANT, "the view reads curses' variables directly");

namespace pc::host {

struct CursesCalls {
    // The terminal and its modes.
    decltype(&::newterm) newterm;
    decltype(&::set_term) set_term;
    decltype(&::delscreen) delscreen;
    decltype(&::endwin) endwin;
    decltype(&::tigetstr) tigetstr;
    decltype(&::raw) raw;
    decltype(&::noecho) noecho;
    decltype(&::nonl) nonl;
    decltype(&::intrflush) intrflush;
    decltype(&::keypad) keypad;
    decltype(&::nodelay) nodelay;
    decltype(&::set_escdelay) set_escdelay;
    decltype(&::resize_term) resize_term;
    // Colours.
    decltype(&::has_colors) has_colors;
    decltype(&::start_color) start_color;
    decltype(&::init_pair) init_pair;
    // Drawing on the standard screen.
    decltype(&::setcchar) setcchar;
    decltype(&::mvadd_wch) mvadd_wch;
    decltype(&::mvaddnstr) mvaddnstr;
    decltype(&::attrset) attrset;
    decltype(&::move) move;
    decltype(&::clrtoeol) clrtoeol;
    decltype(&::clear) clear;
    decltype(&::erase) erase;
    decltype(&::curs_set) curs_set;
    decltype(&::refresh) refresh;
    // Keys.
    decltype(&::wget_wch) wget_wch;
    decltype(&::key_defined) key_defined;
    decltype(&::define_key) define_key;
    // The variables curses.h names: the standard screen, the terminal's
    // size and its colours, as newterm and start_color set them.
    decltype(&::stdscr) stdscr;
    decltype(&::LINES) LINES;
    decltype(&::COLS) COLS;
    decltype(&::COLORS) COLORS;
    decltype(&::COLOR_PAIRS) COLOR_PAIRS;
};

// The system's ncursesw (by its soname, as a packaged door depends on
// it), loaded and its names found the first time; the same table after.
// Null when the library or a name in it cannot be had, with the reason in
// why for the sysop.
const CursesCalls* curses_calls_load(std::string& why);

}  // namespace pc::host
