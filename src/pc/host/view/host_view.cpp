// The sysop's view on the host: the Screen mirrored to the terminal with
// ncursesw, and the terminal's keys turned into PC key codes.
//
// The view keeps the last frame it drew and, on each refresh, draws only
// the cells of the Screen that differ from it; ncurses then works out the
// bytes. Only this file and the key map talk to curses, through the table
// of curses_calls.h that view_start loads, and nothing but this renderer
// writes to the sysop's terminal while the view is up.
#include "pc/host/view/host_view.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <memory>
#include <string>

#include "pc/cp437.h"
#include "pc/host/machine/host_wake.h"
#include "pc/host/view/curses_calls.h"
#include "pc/host/view/host_keys.h"
#include "pc/keyboard.h"
#include "pc/screen.h"
#include "pc/view_layout.h"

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
constexpr int VIEW_MESSAGE_SIZE = 120;
constexpr int VIEW_BAR_FIRST = SCREEN_ROWS - 2;
constexpr int VIEW_BAR_ROWS = 2;

// What the signal path writes without asking curses: attributes off,
// cursor shown, cursor keys back to normal mode, alternate screen left.
constexpr char VIEW_RESET[] = "\033[0m\033[?25h\033[?1l\033>\033[?1049l";

// The PC's colour order (black, blue, green, cyan, red, magenta, brown,
// grey) is not curses' (black, red, green, yellow, blue, ...).
constexpr short view_curses_colour[VIEW_PC_COLOURS] = {
    COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE,
};

// Loaded by the first view_start; null while no view has started.
const CursesCalls* curses = nullptr;
// Why curses could not be loaded, for view_start_failure.
std::string view_curses_failure;

SCREEN* view_terminal = nullptr;
bool view_up = false;
// The sysop's terminal hung up: nothing more is read or drawn.
bool view_lost = false;

// Written before view_saved is raised, read by the signal path.
termios view_saved_termios;
volatile sig_atomic_t view_saved = 0;
// The signal path has given the terminal back; curses must not draw again.
volatile sig_atomic_t view_given_back = 0;

bool view_stale = true;  // the terminal's contents are unknown: draw everything
ViewLayout view_drawn_layout;
int view_drawn_lines = -1;
int view_drawn_cols = -1;
int view_cursor_mode = -1;
// What is drawn: the machine's own Screen unless a renderer of another
// door's screen says otherwise. Keys go to the keyboard queue unless a
// sink is set.
const Screen* view_source = nullptr;
view_key_sink view_sink = nullptr;
std::string view_hint;

// Raised by SIGWINCH; the next refresh asks the terminal for its size.
volatile sig_atomic_t view_resized = 0;

bool view_colours = false;
bool view_bright_colours = false;
short view_next_pair = 1;

int view_lines() {
    return *curses->LINES;
}

int view_cols() {
    return *curses->COLS;
}

// What each CP437 byte is drawn as: a character of the terminal's locale,
// or one of curses' alternate characters (A_ALTCHARSET), which curses
// draws with the terminal's line-drawing set or its own ASCII stand-in.
struct Glyph {
    wchar_t ch = L'?';
    attr_t attributes = A_NORMAL;
};

// What only a view draws with, made by the first view_start: a door
// without a view (most are) never has its pages.
struct ViewMemory {
    // The frame on the terminal, compared with the Screen at each refresh.
    Screen last;
    Glyph glyph[256];
    // Colour pairs by curses foreground and background; -1 until first used.
    short pair_of[VIEW_FOREGROUNDS][VIEW_PC_COLOURS];
};
std::unique_ptr<ViewMemory> view_memory;

struct AlternateGlyph {
    char32_t code_point;
    char acs;  // the VT100 line-drawing letter curses knows it by
};

// Frames, blocks, arrows and the few symbols the alternate set has. Double
// and mixed frames become single ones: a frame still, where ? would not be.
constexpr AlternateGlyph VIEW_ALTERNATES[] = {
    {U'\u2500', 'q'}, {U'\u2550', 'q'}, {U'\u2502', 'x'}, {U'\u2551', 'x'}, {U'\u250C', 'l'},
    {U'\u2554', 'l'}, {U'\u2552', 'l'}, {U'\u2553', 'l'}, {U'\u2510', 'k'}, {U'\u2557', 'k'},
    {U'\u2555', 'k'}, {U'\u2556', 'k'}, {U'\u2514', 'm'}, {U'\u255A', 'm'}, {U'\u2558', 'm'},
    {U'\u2559', 'm'}, {U'\u2518', 'j'}, {U'\u255D', 'j'}, {U'\u255B', 'j'}, {U'\u255C', 'j'},
    {U'\u251C', 't'}, {U'\u2560', 't'}, {U'\u255E', 't'}, {U'\u255F', 't'}, {U'\u2524', 'u'},
    {U'\u2563', 'u'}, {U'\u2561', 'u'}, {U'\u2562', 'u'}, {U'\u252C', 'w'}, {U'\u2566', 'w'},
    {U'\u2564', 'w'}, {U'\u2565', 'w'}, {U'\u2534', 'v'}, {U'\u2569', 'v'}, {U'\u2567', 'v'},
    {U'\u2568', 'v'}, {U'\u253C', 'n'}, {U'\u256C', 'n'}, {U'\u256A', 'n'}, {U'\u256B', 'n'},
    {U'\u2588', '0'}, {U'\u2584', '0'}, {U'\u2580', '0'}, {U'\u258C', '0'}, {U'\u2590', '0'},
    {U'\u25A0', '0'}, {U'\u2591', 'a'}, {U'\u2592', 'a'}, {U'\u2593', 'a'}, {U'\u2191', '-'},
    {U'\u25B2', '-'}, {U'\u2193', '.'}, {U'\u25BC', '.'}, {U'\u2190', ','}, {U'\u25C4', ','},
    {U'\u2192', '+'}, {U'\u25BA', '+'}, {U'\u00B0', 'f'}, {U'\u00B1', 'g'}, {U'\u2264', 'y'},
    {U'\u2265', 'z'}, {U'\u03C0', '{'}, {U'\u00A3', '}'}, {U'\u2666', '`'}, {U'\u2022', '~'},
    {U'\u2219', '~'}, {U'\u00B7', '~'},
};

// The terminal's locale may not have the glyph: then an alternate
// character when there is one, a question mark rather than bytes the
// terminal would misread when there is none.
Glyph view_glyph_for(char32_t code_point) {
    wchar_t wc = wchar_t(code_point);
    if (wcwidth(wc) == 1) return {wc, A_NORMAL};
    for (const AlternateGlyph& alternate : VIEW_ALTERNATES)
        if (alternate.code_point == code_point) return {wchar_t(alternate.acs), A_ALTCHARSET};
    return {};
}

void view_prepare_glyphs() {
    for (int b = 0; b < 256; ++b)
        view_memory->glyph[b] = view_glyph_for(cp437_to_unicode(uint8_t(b)));
}

void view_prepare_colours() {
    view_colours = curses->has_colors();
    if (view_colours) {
        curses->start_color();
        view_bright_colours = *curses->COLORS >= VIEW_FOREGROUNDS;
    }
    for (auto& row : view_memory->pair_of)
        for (short& pair : row)
            pair = -1;
    view_next_pair = 1;
}

short view_pair(short fg, short bg) {
    short& pair = view_memory->pair_of[fg][bg];
    if (pair >= 0) return pair;
    // Pair 0 is grey on black already; the rest are made as they are met.
    // A terminal with no pair left shows the rest in the plain colours.
    bool plain = fg == COLOR_WHITE && bg == COLOR_BLACK;
    if (!plain && view_next_pair < *curses->COLOR_PAIRS &&
        curses->init_pair(view_next_pair, fg, bg) == OK)
        pair = view_next_pair++;
    else
        pair = 0;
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
    const Glyph& glyph = view_memory->glyph[cell.ch];
    wchar_t text[2] = {glyph.ch, L'\0'};
    cchar_t shown;
    curses->setcchar(&shown, text, attributes | glyph.attributes, pair, nullptr);
    // The bottom right cell reports an error because the cursor cannot go
    // past it, but it is drawn.
    curses->mvadd_wch(row, col, &shown);
}

// The terminal's rows for the Screen: text area, bar, notice (view_layout).
ViewLayout view_layout_now(const Screen& now) {
    return view_layout(view_lines(), view_cols(), now.cursor_row);
}

void view_say(int row, const char* message) {
    curses->attrset(A_REVERSE);
    curses->move(row, 0);
    curses->clrtoeol();
    curses->mvaddnstr(row, 0, message, view_cols());
    curses->attrset(A_NORMAL);
}

// What the sysop sees of the PC's screen, on the terminal's own line: the
// longest of the wordings that fits the terminal's width whole.
void view_say_too_small(const ViewLayout& layout) {
    char wordings[4][VIEW_MESSAGE_SIZE];
    int cols = view_cols();
    int lines = view_lines();
    int first = layout.text_top + 1;
    int last = layout.text_top + layout.text_rows;
    if (layout.text_rows > 0) {
        std::snprintf(wordings[0], VIEW_MESSAGE_SIZE,
                      "terminal %dx%d, %dx%d needed: text rows %d-%d, columns 1-%d%s", cols, lines,
                      VIEW_MIN_COLS, VIEW_MIN_ROWS, first, last, layout.cols,
                      layout.bar_row >= 0 ? " and the bar" : ", no bar");
        std::snprintf(wordings[1], VIEW_MESSAGE_SIZE,
                      "%dx%d, %dx%d needed: rows %d-%d, cols 1-%d%s", cols, lines, VIEW_MIN_COLS,
                      VIEW_MIN_ROWS, first, last, layout.cols,
                      layout.bar_row >= 0 ? ", bar" : ", no bar");
        std::snprintf(wordings[2], VIEW_MESSAGE_SIZE, "%dx%d<%dx%d: rows %d-%d", cols, lines,
                      VIEW_MIN_COLS, VIEW_MIN_ROWS, first, last);
    } else {
        std::snprintf(wordings[0], VIEW_MESSAGE_SIZE, "terminal %dx%d, %dx%d needed: nothing fits",
                      cols, lines, VIEW_MIN_COLS, VIEW_MIN_ROWS);
        std::snprintf(wordings[1], VIEW_MESSAGE_SIZE, "%dx%d, %dx%d needed", cols, lines,
                      VIEW_MIN_COLS, VIEW_MIN_ROWS);
        std::snprintf(wordings[2], VIEW_MESSAGE_SIZE, "%dx%d<%dx%d", cols, lines, VIEW_MIN_COLS,
                      VIEW_MIN_ROWS);
    }
    std::snprintf(wordings[3], VIEW_MESSAGE_SIZE, "%dx%d", cols, lines);
    const char* message = wordings[3];
    for (const char* wording : wordings) {
        if (int(std::strlen(wording)) <= cols) {
            message = wording;
            break;
        }
    }
    view_say(layout.notice_row, message);
}

void view_draw_row(const Screen& now, int terminal_row, int screen_row, int cols, bool everything) {
    for (int c = 0; c < cols; ++c)
        if (everything || now.cells[screen_row][c] != view_memory->last.cells[screen_row][c])
            view_draw_cell(terminal_row, c, now.cells[screen_row][c]);
}

void view_draw_changes(const Screen& now, const ViewLayout& layout, bool everything) {
    for (int r = 0; r < layout.text_rows; ++r)
        view_draw_row(now, r, layout.text_top + r, layout.cols, everything);
    if (layout.bar_row >= 0)
        for (int r = 0; r < VIEW_BAR_ROWS; ++r)
            view_draw_row(now, layout.bar_row + r, VIEW_BAR_FIRST + r, layout.cols, everything);
    // Cells off the terminal are remembered too: they are drawn in full
    // when the layout changes, since a new layout redraws everything.
    for (int r = 0; r < SCREEN_ROWS; ++r)
        for (int c = 0; c < SCREEN_COLS; ++c)
            view_memory->last.cells[r][c] = now.cells[r][c];
}

int view_cursor_mode_of(const Screen& now) {
    if (!now.cursor_visible()) return VIEW_CURSOR_HIDDEN;
    int lines = (now.cursor_end & 0x1F) - (now.cursor_start & 0x1F);
    return lines >= VIEW_BLOCK_CURSOR_LINES ? VIEW_CURSOR_BLOCK : VIEW_CURSOR_NORMAL;
}

// The terminal row that shows the Screen's row, -1 when none does.
int view_terminal_row(const ViewLayout& layout, int screen_row) {
    if (screen_row >= layout.text_top && screen_row < layout.text_top + layout.text_rows)
        return screen_row - layout.text_top;
    if (layout.bar_row >= 0 && screen_row >= VIEW_BAR_FIRST && screen_row < SCREEN_ROWS)
        return layout.bar_row + screen_row - VIEW_BAR_FIRST;
    return -1;
}

void view_place_cursor(const Screen& now, const ViewLayout& layout) {
    int row = view_terminal_row(layout, now.cursor_row);
    bool on_view = row >= 0 && now.cursor_col >= 0 && now.cursor_col < layout.cols;
    int mode = on_view ? view_cursor_mode_of(now) : VIEW_CURSOR_HIDDEN;
    if (on_view) curses->move(row, now.cursor_col);
    // curs_set writes to the terminal each time: only on a change.
    if (mode != view_cursor_mode) {
        curses->curs_set(mode);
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
    if (!(status == KEY_CODE_YES ? host_keys_from_code(int(ch), key)
                                 : host_keys_from_char(char32_t(ch), key)))
        return;
    if (view_sink != nullptr)
        view_sink(key);
    else
        kbd_push(key);
}

// The queue's room bounds what is taken only when keys go to the queue.
bool view_room_for_keys() {
    return view_sink != nullptr || !kbd_queue_full();
}

// The shell and a chat do not read keys through curses, so a new size is
// not left for wget_wch to report: the signal wakes whatever waits, and
// the next refresh takes the size.
void view_on_resize(int) {
    view_resized = 1;
    host_wake_signal();
}

void view_watch_resizes() {
    struct sigaction action = {};
    action.sa_handler = view_on_resize;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGWINCH, &action, nullptr);
}

void view_take_new_size() {
    if (view_resized == 0) return;
    view_resized = 0;
    winsize size = {};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0)
        curses->resize_term(size.ws_row, size.ws_col);
    view_stale = true;
}

// The hint's row: the first one under the bar (and the notice) when the
// terminal has it, else the top row, over the text: never a row of the
// bar, whose cells would show through it as they change.
int view_hint_row(const ViewLayout& layout) {
    int below = layout.bar_row >= 0 ? layout.bar_row + VIEW_BAR_ROWS : layout.text_rows;
    if (layout.notice_row >= below) below = layout.notice_row + 1;
    return below < view_lines() ? below : 0;
}

// Drawn whole after every refresh, so that nothing under it shows through.
void view_draw_hint(const ViewLayout& layout) {
    if (view_hint.empty() || view_lines() < 1) return;
    view_say(view_hint_row(layout), view_hint.c_str());
}

// A terminal that cannot put the cursor anywhere (dumb, a printing one)
// can only ever show the view as a stream of garbage.
bool view_can_address_cursor() {
    char name[] = "cup";
    const char* cup = curses->tigetstr(name);
    // tigetstr's own mark for "not a string capability" is (char*)-1.
    return cup != nullptr &&
           cup != reinterpret_cast<const char*>(-1);  // NOLINT(performance-no-int-to-ptr)
}

}  // namespace

bool view_start() {
    if (view_up) return true;
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) return false;
    if (tcgetattr(STDIN_FILENO, &view_saved_termios) != 0) return false;
    view_curses_failure.clear();
    curses = curses_calls_load(view_curses_failure);
    if (curses == nullptr) return false;
    // Only the character set follows the sysop's locale: numbers and dates
    // the door formats for the caller must not.
    std::setlocale(LC_CTYPE, "");
    view_terminal = curses->newterm(nullptr, stdout, stdin);
    if (view_terminal == nullptr) return false;
    curses->set_term(view_terminal);
    if (!view_can_address_cursor()) {
        // Nothing was drawn yet: the terminal is left as it was found.
        curses->delscreen(view_terminal);
        view_terminal = nullptr;
        tcsetattr(STDIN_FILENO, TCSANOW, &view_saved_termios);
        return false;
    }
    view_saved = 1;
    view_given_back = 0;
    view_lost = false;

    curses->raw();
    curses->noecho();
    curses->nonl();
    curses->intrflush(*curses->stdscr, FALSE);
    curses->keypad(*curses->stdscr, TRUE);
    curses->nodelay(*curses->stdscr, TRUE);
    curses->set_escdelay(VIEW_ESCAPE_DELAY_MS);
    host_keys_define(*curses);
    if (!view_memory) view_memory = std::make_unique<ViewMemory>();
    view_prepare_colours();
    view_prepare_glyphs();

    view_watch_resizes();

    view_up = true;
    view_stale = true;
    view_cursor_mode = -1;
    view_refresh();
    return true;
}

std::string view_start_failure() {
    if (!view_curses_failure.empty())
        return "the sysop's view needs the curses library, which cannot be loaded (" +
               view_curses_failure + ")";
    const char* term = std::getenv("TERM");
    return std::string("this terminal (TERM=") + (term ? term : "") +
           ") cannot show the sysop's view";
}

bool view_active() {
    return view_up;
}

void view_refresh() {
    if (!view_drawing()) return;
    view_take_new_size();
    const Screen& now = view_source != nullptr ? *view_source : screen();
    ViewLayout layout = view_layout_now(now);
    bool new_size = view_lines() != view_drawn_lines || view_cols() != view_drawn_cols;
    bool everything = view_stale || new_size || !(layout == view_drawn_layout);
    // Unknown contents are cleared on the terminal itself; a layout that
    // only moved is redrawn in curses' buffer, which sends the difference.
    if (view_stale || new_size)
        curses->clear();
    else if (everything)
        curses->erase();
    if (everything && layout.notice_row >= 0) view_say_too_small(layout);
    view_draw_changes(now, layout, everything);
    view_draw_hint(layout);
    view_stale = false;
    view_drawn_layout = layout;
    view_drawn_lines = view_lines();
    view_drawn_cols = view_cols();
    view_place_cursor(now, layout);
    curses->refresh();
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
    while (view_room_for_keys() && (status = curses->wget_wch(*curses->stdscr, &ch)) != ERR) {
        if (status == KEY_CODE_YES && ch == KEY_RESIZE) {
            view_stale = true;
            view_refresh();
        } else {
            view_push_key(status, ch);
        }
    }
}

void view_show(const Screen* source) {
    view_source = source;
    view_stale = true;
}

void view_set_key_sink(view_key_sink sink) {
    view_sink = sink;
}

void view_set_hint(const std::string& hint) {
    view_hint = hint;
    view_stale = true;
}

int view_text_rows() {
    if (!view_drawing()) return 0;
    view_take_new_size();
    return std::max(view_layout(view_lines(), view_cols(), 0).text_rows, 1);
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
        curses->endwin();
        curses->delscreen(view_terminal);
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
