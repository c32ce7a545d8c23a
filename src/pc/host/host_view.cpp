// The sysop's view on the host: the Screen mirrored to the terminal with
// ncursesw, and the terminal's keys turned into PC key codes.
//
// The view keeps the last frame it drew and, on each refresh, draws only
// the cells of the Screen that differ from it; ncurses then works out the
// bytes. Only this file and the key map talk to curses, and nothing but
// this renderer writes to the sysop's terminal while the view is up.
#include "pc/host/host_view.h"

#include <curses.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cwchar>

#include "pc/cp437.h"
#include "pc/host/host_keys.h"
#include "pc/keyboard.h"
#include "pc/screen.h"

namespace pc::host {

namespace {

// Short enough that Escape alone reaches the door at once, long enough for
// a function key's sequence to arrive whole over a local terminal or ssh.
constexpr int VIEW_ESCAPE_DELAY_MS = 25;

constexpr int VIEW_PC_COLOURS = 8;
constexpr int VIEW_FOREGROUNDS = 16;
constexpr int VIEW_BRIGHT = 8;
constexpr int VIEW_CURSOR_HIDDEN = 0;
constexpr int VIEW_CURSOR_NORMAL = 1;
constexpr int VIEW_CURSOR_BLOCK = 2;
// A cursor of this many scan lines or more is the PC's big (insert) cursor.
constexpr int VIEW_BLOCK_CURSOR_LINES = 3;
constexpr int VIEW_MESSAGE_SIZE = 100;

// What the signal path writes without asking curses: attributes off,
// cursor shown, cursor keys back to normal mode, alternate screen left.
constexpr char VIEW_RESET[] = "\033[0m\033[?25h\033[?1l\033>\033[?1049l";

// The PC's colour order (black, blue, green, cyan, red, magenta, brown,
// grey) is not curses' (black, red, green, yellow, blue, ...).
constexpr short view_curses_colour[VIEW_PC_COLOURS] = {
    COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE,
};

SCREEN* view_terminal = nullptr;
bool view_up = false;
// The sysop's terminal hung up: nothing more is read or drawn.
bool view_lost = false;

// Written before view_saved is raised, read by the signal path.
termios view_saved_termios;
volatile sig_atomic_t view_saved = 0;
// The signal path has given the terminal back; curses must not draw again.
volatile sig_atomic_t view_given_back = 0;

Screen view_last;
bool view_stale = true;  // the terminal's contents are unknown: draw everything
int view_drawn_lines = -1;
int view_drawn_cols = -1;
int view_cursor_mode = -1;

bool view_colours = false;
bool view_bright_colours = false;
// Colour pairs by curses foreground and background; -1 until first used.
short view_pair_of[VIEW_FOREGROUNDS][VIEW_PC_COLOURS];
short view_next_pair = 1;

wchar_t view_glyph[256];

void view_prepare_glyphs() {
    // A terminal whose locale cannot show a glyph gets a question mark
    // rather than bytes it would misread.
    for (int b = 0; b < 256; ++b) {
        wchar_t wc = wchar_t(cp437_to_unicode(uint8_t(b)));
        view_glyph[b] = wcwidth(wc) == 1 ? wc : L'?';
    }
}

void view_prepare_colours() {
    view_colours = has_colors();
    if (view_colours) {
        start_color();
        view_bright_colours = COLORS >= VIEW_FOREGROUNDS;
    }
    for (auto& row : view_pair_of)
        for (short& pair : row)
            pair = -1;
    view_next_pair = 1;
}

short view_pair(short fg, short bg) {
    short& pair = view_pair_of[fg][bg];
    if (pair >= 0) return pair;
    // Pair 0 is grey on black already; the rest are made as they are met.
    if (fg == COLOR_WHITE && bg == COLOR_BLACK) {
        pair = 0;
    } else if (view_next_pair < COLOR_PAIRS && init_pair(view_next_pair, fg, bg) == OK) {
        pair = view_next_pair++;
    } else {
        pair = 0;  // the terminal has no pair left: show it in the plain colours
    }
    return pair;
}

// The curses attributes and colour pair of a PC attribute byte: the low
// nibble the foreground (bit 3 bright), bits 4-6 the background, bit 7 blink.
attr_t view_attributes(uint8_t attr, short& pair) {
    int fg = attr & 0x07;
    int bg = (attr >> 4) & 0x07;
    bool bright = (attr & 0x08) != 0;
    attr_t attributes = (attr & 0x80) ? A_BLINK : A_NORMAL;
    pair = 0;
    if (!view_colours) {
        if (bg != 0) attributes |= A_REVERSE;
        if (bright) attributes |= A_BOLD;
        return attributes;
    }
    short curses_fg = view_curses_colour[fg];
    if (bright && view_bright_colours)
        curses_fg = short(curses_fg + VIEW_BRIGHT);
    else if (bright)
        attributes |= A_BOLD;
    pair = view_pair(curses_fg, view_curses_colour[bg]);
    return attributes;
}

void view_draw_cell(int row, int col, const Cell& cell) {
    short pair = 0;
    attr_t attributes = view_attributes(cell.attr, pair);
    wchar_t text[2] = {view_glyph[cell.ch], L'\0'};
    cchar_t shown;
    setcchar(&shown, text, attributes, pair, nullptr);
    // The bottom right cell reports an error because the cursor cannot go
    // past it, but it is drawn.
    mvadd_wch(row, col, &shown);
}

// The part of the Screen the terminal can show: a terminal smaller than the
// PC's keeps its last line to say so.
bool view_too_small() {
    return LINES < SCREEN_ROWS || COLS < SCREEN_COLS;
}
int view_rows() {
    return view_too_small() ? std::min(LINES - 1, SCREEN_ROWS) : SCREEN_ROWS;
}
int view_cols() {
    return std::min(COLS, SCREEN_COLS);
}

void view_say_too_small() {
    char message[VIEW_MESSAGE_SIZE];
    std::snprintf(message, sizeof message, "terminal %dx%d: %dx%d needed, showing the top left",
                  COLS, LINES, SCREEN_COLS, SCREEN_ROWS);
    attrset(A_REVERSE);
    mvaddnstr(LINES - 1, 0, message, COLS);
    attrset(A_NORMAL);
}

void view_draw_changes(const Screen& now, bool everything) {
    int rows = view_rows();
    int cols = view_cols();
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            if (everything || now.cells[r][c] != view_last.cells[r][c])
                view_draw_cell(r, c, now.cells[r][c]);
    // Cells off the terminal are remembered too: they are drawn in full
    // when the terminal grows, since a new size redraws everything.
    for (int r = 0; r < SCREEN_ROWS; ++r)
        for (int c = 0; c < SCREEN_COLS; ++c)
            view_last.cells[r][c] = now.cells[r][c];
}

int view_cursor_mode_of(const Screen& now) {
    if (!now.cursor_visible()) return VIEW_CURSOR_HIDDEN;
    int lines = (now.cursor_end & 0x1F) - (now.cursor_start & 0x1F);
    return lines >= VIEW_BLOCK_CURSOR_LINES ? VIEW_CURSOR_BLOCK : VIEW_CURSOR_NORMAL;
}

void view_place_cursor(const Screen& now) {
    bool on_view = now.cursor_row >= 0 && now.cursor_row < view_rows() && now.cursor_col >= 0 &&
                   now.cursor_col < view_cols();
    int mode = on_view ? view_cursor_mode_of(now) : VIEW_CURSOR_HIDDEN;
    if (on_view) move(now.cursor_row, now.cursor_col);
    // curs_set writes to the terminal each time: only on a change.
    if (mode != view_cursor_mode) {
        curs_set(mode);
        view_cursor_mode = mode;
    }
}

bool view_drawing() {
    return view_up && !view_lost && view_given_back == 0;
}

bool view_terminal_hung_up() {
    pollfd input = {STDIN_FILENO, POLLIN, 0};
    return poll(&input, 1, 0) > 0 && (input.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

void view_push_key(int status, wint_t ch) {
    Key key;
    if (status == KEY_CODE_YES ? host_keys_from_code(int(ch), key)
                               : host_keys_from_char(char32_t(ch), key))
        kbd_push(key);
}

}  // namespace

bool view_start() {
    if (view_up) return true;
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) return false;
    if (tcgetattr(STDIN_FILENO, &view_saved_termios) != 0) return false;
    // Only the character set follows the sysop's locale: numbers and dates
    // the door formats for the caller must not.
    std::setlocale(LC_CTYPE, "");
    view_terminal = newterm(nullptr, stdout, stdin);
    if (view_terminal == nullptr) return false;
    set_term(view_terminal);
    view_saved = 1;
    view_given_back = 0;
    view_lost = false;

    raw();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, TRUE);
    nodelay(stdscr, TRUE);
    set_escdelay(VIEW_ESCAPE_DELAY_MS);
    host_keys_define();
    view_prepare_colours();
    view_prepare_glyphs();

    view_up = true;
    view_stale = true;
    view_cursor_mode = -1;
    view_refresh();
    return true;
}

bool view_active() {
    return view_up;
}

void view_refresh() {
    if (!view_drawing()) return;
    const Screen& now = screen();
    bool everything = view_stale || LINES != view_drawn_lines || COLS != view_drawn_cols;
    if (everything) {
        clear();
        if (view_too_small()) view_say_too_small();
    }
    view_draw_changes(now, everything);
    view_stale = false;
    view_drawn_lines = LINES;
    view_drawn_cols = COLS;
    view_place_cursor(now);
    refresh();
}

void view_read_keys() {
    if (!view_drawing()) return;
    if (view_terminal_hung_up()) {
        // A closed terminal stays readable for ever; stop polling it.
        view_lost = true;
        return;
    }
    wint_t ch = 0;
    int status;
    // Keys beyond the queue's room wait in the terminal, so a paste is
    // taken as fast as the door reads it, not cut off.
    while (!kbd_queue_full() && (status = wget_wch(stdscr, &ch)) != ERR) {
        if (status == KEY_CODE_YES && ch == KEY_RESIZE) {
            view_stale = true;
            view_refresh();
        } else {
            view_push_key(status, ch);
        }
    }
}

int view_input_fd() {
    return view_drawing() ? STDIN_FILENO : -1;
}

void view_stop() {
    if (!view_up) return;
    view_up = false;
    // After the signal path the terminal is already back; curses would
    // only write its leaving sequences a second time.
    if (view_given_back == 0) {
        endwin();
        delscreen(view_terminal);
    }
    view_terminal = nullptr;
    tcsetattr(STDIN_FILENO, TCSADRAIN, &view_saved_termios);
    view_saved = 0;
}

void view_stop_from_signal() {
    if (view_saved == 0) return;
    view_given_back = 1;
    if (write(STDOUT_FILENO, VIEW_RESET, sizeof VIEW_RESET - 1) < 0) {
        // Nothing more can be done for a terminal that cannot be written.
    }
    tcsetattr(STDIN_FILENO, TCSANOW, &view_saved_termios);
}

}  // namespace pc::host
