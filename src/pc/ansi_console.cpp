// The console device: a byte-at-a-time ANSI state machine that turns the
// bytes written to the console into video requests. It keeps no copy of
// the screen and reads the cursor back through the chain each time, so a
// filter that moves the cursor or cuts a window is obeyed by what follows.
// Printable bytes in a row are held back and written as runs, one request
// a row instead of three a byte; the Screen's settling writes them before
// anyone looks or writes, so nothing can tell them from single bytes.
#include "pc/ansi_console.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "pc/ansi_sequence.h"
#include "pc/ascii.h"
#include "pc/screen.h"
#include "pc/video.h"

namespace pc {

namespace {

constexpr uint8_t BLANK = ' ';
constexpr int TAB_WIDTH = 8;

// A sequence keeps at most this many parameters, each cut to four digits,
// so no sequence can ask for a long loop.
constexpr int CONSOLE_MAX_PARAMS = 16;
constexpr int CONSOLE_MAX_PARAM_VALUE = 9999;

// ANSI colour numbers (black red green yellow blue magenta cyan white) as
// PC colour numbers.
constexpr uint8_t ANSI_TO_PC_COLOUR[8] = {0, 4, 2, 6, 1, 5, 3, 7};

enum class console_state { text, escape, csi };

struct Sgr {
    uint8_t fg = 7;
    uint8_t bg = 0;
    bool bold = false;
    bool blink = false;
    bool reverse = false;
    bool invisible = false;
};

struct Cursor {
    int row = 0, col = 0;
};

// A stop every eight columns, as on power-up; programs may set their own.
using TabStops = std::array<bool, SCREEN_COLS>;
constexpr TabStops console_default_tabs() {
    TabStops stops = {};
    for (int col = TAB_WIDTH; col < SCREEN_COLS; col += TAB_WIDTH)
        stops[size_t(col)] = true;
    return stops;
}

struct Console {
    console_state state = console_state::text;
    int params[CONSOLE_MAX_PARAMS] = {};
    int param_count = 0;
    bool param_open = false;     // a digit of the current parameter was seen
    bool param_dropped = false;  // the current parameter has no slot left
    bool private_marker = false;
    bool intermediate = false;
    Sgr sgr;
    Cursor saved;
    TabStops tabs = console_default_tabs();
    console_tap tap = nullptr;
};

Console console;
Console console_saved;

// Printable bytes not written yet, and the most held at once.
constexpr int CONSOLE_RUN_MAX = 256;
struct PendingRun {
    uint8_t bytes[CONSOLE_RUN_MAX];
    int length = 0;
};
PendingRun pending;

Cursor console_cursor() {
    Cursor c;
    video_read_cursor(c.row, c.col);
    return c;
}

void console_move(int row, int col) {
    video_set_cursor(std::clamp(row, 0, SCREEN_LAST_ROW), std::clamp(col, 0, SCREEN_LAST_COL));
}

// The n-th parameter, with the default when it is missing or, where the
// sequence counts things, when it is zero.
int console_param(int index, int fallback) {
    if (index >= console.param_count) return fallback;
    int value = console.params[index];
    return value == 0 ? fallback : value;
}

int console_count() {
    return console_param(0, 1);
}

// ---- characters

void console_wrap(const Cursor& at) {
    console_move(at.row, 0);
    video_teletype(ASCII_LF);
}

void console_print_at(uint8_t byte, const Cursor& at) {
    video_write_char_attr(byte, console_attr(), 1);
    if (at.col < SCREEN_LAST_COL)
        console_move(at.row, at.col + 1);
    else
        console_wrap(at);
}

void console_print(uint8_t byte) {
    console_print_at(byte, console_cursor());
}

// Printable bytes as runs up to the column before the last; the last
// column's byte (and a lone byte) is written as a single one, so the wrap
// is the teletype line feed it always was.
void console_print_run(const uint8_t* bytes, int count) {
    uint8_t attr = console_attr();
    while (count > 0) {
        Cursor at = console_cursor();
        int room = SCREEN_LAST_COL - at.col;
        if (room == 0 || count == 1) {
            console_print_at(*bytes, at);
            ++bytes, --count;
            continue;
        }
        int length = std::min(count, room);
        video_write_run(bytes, length, attr, at.row, at.col);
        bytes += length;
        count -= length;
    }
}

void console_write_pending() {
    uint8_t bytes[CONSOLE_RUN_MAX];
    int count = pending.length;
    std::copy(pending.bytes, pending.bytes + count, bytes);
    pending.length = 0;
    console_print_run(bytes, count);
}

void console_hold(uint8_t byte) {
    if (pending.length == 0) screen_set_pending(console_write_pending);
    pending.bytes[pending.length++] = byte;
    if (pending.length == CONSOLE_RUN_MAX) screen_settle();
}

// Printable bytes held as console_hold holds them one by one.
void console_hold_run(const uint8_t* bytes, size_t count) {
    while (count > 0) {
        if (pending.length == 0) screen_set_pending(console_write_pending);
        size_t room = size_t(CONSOLE_RUN_MAX - pending.length);
        size_t length = std::min(count, room);
        std::copy(bytes, bytes + length, pending.bytes + pending.length);
        pending.length += int(length);
        bytes += length;
        count -= length;
        if (pending.length == CONSOLE_RUN_MAX) screen_settle();
    }
}

// Bytes the console acts on; every other byte is a glyph.
constexpr std::array<bool, 256> console_control_table() {
    std::array<bool, 256> table = {};
    for (uint8_t byte : {ASCII_CR, ASCII_LF, ASCII_BS, ASCII_BEL, ASCII_TAB, ASCII_ESC})
        table[byte] = true;
    return table;
}
constexpr std::array<bool, 256> CONSOLE_CONTROL = console_control_table();
// Every byte the console acts on is below this one.
constexpr uint8_t CONSOLE_CONTROL_BELOW = 0x20;

// The eight bytes of a word at once: the top bit set of each byte below
// 20h (its top three bits clear), which might be a byte the console acts
// on. A borrow can set it in a byte past a true one too, never in a byte
// before the first true one.
uint64_t console_word_lows(uint64_t word) {
    constexpr uint64_t ONES = 0x0101010101010101ULL;
    constexpr uint64_t HIGHS = 0x8080808080808080ULL;
    return (word - ONES * CONSOLE_CONTROL_BELOW) & ~word & HIGHS;
}

// Where in the word the first byte below 20h is, given the word's lows.
size_t console_first_low(uint64_t lows) {
    if constexpr (std::endian::native == std::endian::little)
        return size_t(std::countr_zero(lows)) / 8;
    else
        return size_t(std::countl_zero(lows)) / 8;
}

// The end of the glyphs from `bytes` on: the first byte the console acts
// on, or `end`. A screen's text is mostly bytes of 20h and above, which
// are passed sixteen at a time; a byte below 20h that the console shows
// (a smiley, an arrow) is passed and the search goes on after it.
const uint8_t* console_glyphs_end(const uint8_t* bytes, const uint8_t* end) {
    constexpr size_t WORD = sizeof(uint64_t);
    while (size_t(end - bytes) >= 2 * WORD) {
        uint64_t first, second;
        std::memcpy(&first, bytes, WORD);
        std::memcpy(&second, bytes + WORD, WORD);
        uint64_t lows_first = console_word_lows(first);
        uint64_t lows = lows_first | console_word_lows(second);
        if (lows == 0) {
            bytes += 2 * WORD;
            continue;
        }
        const uint8_t* low = lows_first != 0 ? bytes + console_first_low(lows_first)
                                             : bytes + WORD + console_first_low(lows);
        if (CONSOLE_CONTROL[*low]) return low;
        bytes = low + 1;
    }
    while (size_t(end - bytes) >= WORD) {
        uint64_t word;
        std::memcpy(&word, bytes, WORD);
        uint64_t lows = console_word_lows(word);
        if (lows == 0) {
            bytes += WORD;
            continue;
        }
        const uint8_t* low = bytes + console_first_low(lows);
        if (CONSOLE_CONTROL[*low]) return low;
        bytes = low + 1;
    }
    for (; bytes < end; ++bytes)
        if (CONSOLE_CONTROL[*bytes]) return bytes;
    return end;
}

// Glyphs between bytes the console acts on. With none held and a control
// byte after them (which would write them at once) they are written
// straight from where they are; else held as one by one.
void console_glyphs(const uint8_t* bytes, size_t count, bool control_follows) {
    if (count == 0) return;
    if (control_follows && pending.length == 0) {
        console_print_run(bytes, int(count));
        return;
    }
    console_hold_run(bytes, count);
}

// The next stop to the right; with none left, the last column.
void console_tab() {
    Cursor at = console_cursor();
    int col = at.col + 1;
    while (col < SCREEN_LAST_COL && !console.tabs[size_t(col)])
        ++col;
    console_move(at.row, std::min(col, SCREEN_LAST_COL));
}

void console_control_or_print(uint8_t byte) {
    switch (byte) {
        case ASCII_CR:
        case ASCII_LF:
        case ASCII_BS:
        case ASCII_BEL:
            video_teletype(byte);
            break;
        case ASCII_TAB:
            console_tab();
            break;
        default:
            console_print(byte);
    }
}

// ---- erasing

// Blanks `count` cells of one row from `col`, leaving the cursor where it was.
void console_blank_run(const Cursor& home, int row, int col, int count) {
    if (count <= 0) return;
    bool away = row != home.row || col != home.col;
    if (away) console_move(row, col);
    video_write_char_attr(BLANK, console_attr(), count);
    if (away) console_move(home.row, home.col);
}

void console_blank_rows(int top, int bottom) {
    if (top > bottom) return;
    video_scroll_up(0, console_attr(), top, 0, bottom, SCREEN_LAST_COL);
}

void console_erase_display() {
    Cursor at = console_cursor();
    switch (console.param_count > 0 ? console.params[0] : 0) {
        case 0:
            console_blank_run(at, at.row, at.col, SCREEN_COLS - at.col);
            console_blank_rows(at.row + 1, SCREEN_LAST_ROW);
            break;
        case 1:
            console_blank_rows(0, at.row - 1);
            console_blank_run(at, at.row, 0, at.col + 1);
            break;
        case 2:
            console_blank_rows(0, SCREEN_LAST_ROW);
            console_move(0, 0);
            break;
        default:
            break;
    }
}

void console_erase_line() {
    Cursor at = console_cursor();
    switch (console.param_count > 0 ? console.params[0] : 0) {
        case 0:
            console_blank_run(at, at.row, at.col, SCREEN_COLS - at.col);
            break;
        case 1:
            console_blank_run(at, at.row, 0, at.col + 1);
            break;
        case 2:
            console_blank_run(at, at.row, 0, SCREEN_COLS);
            break;
        default:
            break;
    }
}

void console_erase_chars() {
    Cursor at = console_cursor();
    console_blank_run(at, at.row, at.col, std::min(console_count(), SCREEN_COLS - at.col));
}

// ---- lines and characters moved within the screen

// The console does not know of any reserved rows: the window runs to the
// bottom of the screen and a filter cuts it where it must.
void console_insert_lines() {
    Cursor at = console_cursor();
    video_scroll_down(std::min(console_count(), SCREEN_ROWS), console_attr(), at.row, 0,
                      SCREEN_LAST_ROW, SCREEN_LAST_COL);
}

void console_delete_lines() {
    Cursor at = console_cursor();
    video_scroll_up(std::min(console_count(), SCREEN_ROWS), console_attr(), at.row, 0,
                    SCREEN_LAST_ROW, SCREEN_LAST_COL);
}

Cell console_read_cell(int row, int col) {
    console_move(row, col);
    Cell cell;
    video_read_char_attr(cell.ch, cell.attr);
    return cell;
}

void console_write_cell(int row, int col, const Cell& cell) {
    console_move(row, col);
    video_write_char_attr(cell.ch, cell.attr, 1);
}

void console_insert_chars() {
    Cursor at = console_cursor();
    int n = std::min(console_count(), SCREEN_COLS - at.col);
    for (int col = SCREEN_LAST_COL; col >= at.col + n; --col)
        console_write_cell(at.row, col, console_read_cell(at.row, col - n));
    console_move(at.row, at.col);
    console_blank_run(at, at.row, at.col, n);
}

void console_delete_chars() {
    Cursor at = console_cursor();
    int n = std::min(console_count(), SCREEN_COLS - at.col);
    for (int col = at.col; col + n <= SCREEN_LAST_COL; ++col)
        console_write_cell(at.row, col, console_read_cell(at.row, col + n));
    console_move(at.row, at.col);
    console_blank_run(at, at.row, SCREEN_COLS - n, n);
}

// ---- cursor

void console_move_by(int rows, int cols) {
    Cursor at = console_cursor();
    console_move(at.row + rows, at.col + cols);
}

void console_position() {
    console_move(console_param(0, 1) - 1, console_param(1, 1) - 1);
}

void console_next_line(int direction) {
    Cursor at = console_cursor();
    console_move(at.row + direction * console_count(), 0);
}

// Back to the previous stop, the count times; the first column ends it.
void console_back_tab() {
    Cursor at = console_cursor();
    int col = at.col;
    for (int i = 0; i < console_count() && col > 0; ++i) {
        --col;
        while (col > 0 && !console.tabs[size_t(col)])
            --col;
    }
    console_move(at.row, col);
}

void console_set_tab() {
    console.tabs[size_t(console_cursor().col)] = true;
}

// 0 clears the stop at the cursor, 3 every stop.
void console_clear_tabs() {
    switch (console.param_count > 0 ? console.params[0] : 0) {
        case 0:
            console.tabs[size_t(console_cursor().col)] = false;
            break;
        case 3:
            console.tabs = TabStops{};
            break;
        default:
            break;
    }
}

void console_save_cursor() {
    console.saved = console_cursor();
}

void console_restore_cursor() {
    console_move(console.saved.row, console.saved.col);
}

// ---- colours

void console_sgr_one(int code) {
    Sgr& s = console.sgr;
    if (code >= 30 && code <= 37) {
        s.fg = ANSI_TO_PC_COLOUR[code - 30];
    } else if (code >= 40 && code <= 47) {
        s.bg = ANSI_TO_PC_COLOUR[code - 40];
    } else {
        switch (code) {
            case 0:
                s = Sgr{};
                break;
            case 1:
                s.bold = true;
                break;
            case 2:
            case 22:
                s.bold = false;
                break;
            case 5:
                s.blink = true;
                break;
            case 25:
                s.blink = false;
                break;
            case 7:
                s.reverse = true;
                break;
            case 27:
                s.reverse = false;
                break;
            case 8:
                s.invisible = true;
                break;
            case 39:
                s.fg = Sgr{}.fg;
                break;
            case 49:
                s.bg = Sgr{}.bg;
                break;
            default:
                break;  // 10 and 12 (fonts) and anything else change nothing
        }
    }
}

void console_sgr() {
    if (console.param_count == 0) console_sgr_one(0);
    for (int i = 0; i < console.param_count; ++i)
        console_sgr_one(console.params[i]);
}

// ---- sequences

void console_private(uint8_t final_byte) {
    if (console.param_count < 1 || console.params[0] != 25) return;
    if (final_byte == 'l') video_set_cursor_shape(CURSOR_HIDDEN_START, 0);
    if (final_byte == 'h') video_set_cursor_shape(CURSOR_NORMAL_START, CURSOR_NORMAL_END);
}

void console_csi(uint8_t final_byte) {
    if (console.intermediate) return;
    if (console.private_marker) {
        console_private(final_byte);
        return;
    }
    switch (final_byte) {
        case 'A':
            console_move_by(-console_count(), 0);
            break;
        case 'B':
            console_move_by(console_count(), 0);
            break;
        case 'C':
            console_move_by(0, console_count());
            break;
        case 'D':
            console_move_by(0, -console_count());
            break;
        case 'H':
        case 'f':
            console_position();
            break;
        case 'J':
            console_erase_display();
            break;
        case 'K':
            console_erase_line();
            break;
        case 's':
            console_save_cursor();
            break;
        case 'u':
            console_restore_cursor();
            break;
        case 'm':
            console_sgr();
            break;
        case 'L':
            console_insert_lines();
            break;
        case 'M':
            console_delete_lines();
            break;
        case '@':
            console_insert_chars();
            break;
        case 'P':
            console_delete_chars();
            break;
        case 'X':
            console_erase_chars();
            break;
        case 'd':
            console_move(console_param(0, 1) - 1, console_cursor().col);
            break;
        case 'G':
            console_move(console_cursor().row, console_param(0, 1) - 1);
            break;
        case 'Z':
            console_back_tab();
            break;
        case 'E':
            console_next_line(1);
            break;
        case 'F':
            console_next_line(-1);
            break;
        case 'g':
            console_clear_tabs();
            break;
        default:
            break;  // n (status report) and the rest are ignored
    }
}

void console_start_csi() {
    console.state = console_state::csi;
    console.param_count = 0;
    console.param_open = false;
    console.param_dropped = false;
    console.private_marker = false;
    console.intermediate = false;
}

// A digit of the current parameter; parameters past the last slot are
// read and dropped.
void console_param_digit(uint8_t byte) {
    if (!console.param_open) {
        console.param_open = true;
        console.param_dropped = console.param_count == CONSOLE_MAX_PARAMS;
        if (!console.param_dropped) console.params[console.param_count++] = 0;
    }
    if (console.param_dropped) return;
    int& value = console.params[console.param_count - 1];
    value = std::min(value * 10 + (byte - '0'), CONSOLE_MAX_PARAM_VALUE);
}

// An empty parameter stands for its default.
void console_param_end() {
    if (!console.param_open && console.param_count < CONSOLE_MAX_PARAMS)
        console.params[console.param_count++] = 0;
    console.param_open = false;
}

void console_text_byte(uint8_t byte) {
    if (byte == ASCII_ESC)
        console.state = console_state::escape;
    else
        console_control_or_print(byte);
}

void console_escape_byte(uint8_t byte) {
    console.state = console_state::text;
    switch (escape_byte_kind(byte)) {
        case escape_byte::opens_csi:
            console_start_csi();
            return;
        case escape_byte::escape_again:
            console.state = console_state::escape;
            return;
        case escape_byte::ends:
            break;
    }
    switch (byte) {
        case '7':
            console_save_cursor();
            break;
        case '8':
            console_restore_cursor();
            break;
        case 'H':
            console_set_tab();
            break;
        default:
            break;  // the rest are dropped
    }
}

void console_csi_byte(uint8_t byte) {
    switch (csi_byte_kind(byte)) {
        case csi_byte::digit:
            console_param_digit(byte);
            break;
        case csi_byte::separator:
            console_param_end();
            break;
        case csi_byte::private_marker:
            console.private_marker = true;  // a private sequence
            break;
        case csi_byte::intermediate:
            console.intermediate = true;  // sub-parameters: nothing we carry out
            break;
        case csi_byte::final_byte:
            console.state = console_state::text;
            console_csi(byte);
            break;
        case csi_byte::breaks_off:
            // The byte itself is not lost but handled as if no sequence
            // had begun.
            console.state = console_state::text;
            console_text_byte(byte);
            break;
    }
}

// A byte the console acts on, or any byte of a sequence.
void console_act(uint8_t byte) {
    screen_settle();
    switch (console.state) {
        case console_state::text:
            console_text_byte(byte);
            break;
        case console_state::escape:
            console_escape_byte(byte);
            break;
        case console_state::csi:
            console_csi_byte(byte);
            break;
    }
}

}  // namespace

void console_putc(uint8_t byte) {
    if (console.tap) console.tap(byte);
    if (console.state == console_state::text && !CONSOLE_CONTROL[byte]) {
        console_hold(byte);
        return;
    }
    console_act(byte);
}

// The printable bytes between two that the console acts on are held in
// one go; what it acts on goes as console_putc takes it. A tap sees every
// byte before it acts, so with one each byte goes on its own.
void console_put_run(const uint8_t* bytes, size_t count) {
    if (console.tap) {
        for (size_t i = 0; i < count; ++i)
            console_putc(bytes[i]);
        return;
    }
    const uint8_t* end = bytes + count;
    while (bytes < end) {
        if (console.state == console_state::text) {
            const uint8_t* glyphs = bytes;
            bytes = console_glyphs_end(bytes, end);
            console_glyphs(glyphs, size_t(bytes - glyphs), bytes < end);
            if (bytes == end) break;
        }
        console_act(*bytes++);
    }
}

std::string console_shown(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        switch (uint8_t(c)) {
            case ASCII_CR:
            case ASCII_LF:
            case ASCII_BS:
            case ASCII_BEL:
            case ASCII_TAB:
            case ASCII_ESC:
                c = CONSOLE_STAND_IN;
                break;
            default:
                break;
        }
    }
    return out;
}

void console_write(std::string_view bytes) {
    console_put_run(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    screen_settle();
}

uint8_t console_attr() {
    const Sgr& s = console.sgr;
    uint8_t fg = s.fg, bg = s.bg;
    if (s.reverse) std::swap(fg, bg);
    uint8_t attr = uint8_t(bg << 4 | fg);
    if (s.bold) attr |= 0x08;
    if (s.invisible) attr = uint8_t(bg << 4 | bg);
    if (s.blink) attr |= 0x80;
    return attr;
}

void console_reset() {
    screen_settle();
    console_tap tap = console.tap;
    console = Console{};
    console.tap = tap;
}

void console_save_state() {
    screen_settle();
    console_saved = console;
}

void console_restore_state() {
    screen_settle();
    console_tap tap = console.tap;
    console = console_saved;
    console.tap = tap;
}

void console_set_tap(console_tap tap) {
    console.tap = tap;
}

}  // namespace pc
