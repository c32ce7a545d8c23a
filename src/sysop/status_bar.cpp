// Drawing the status bar's pages: 0 the caller at a glance with the clock,
// 2 the sysop's keys, 4 more about the caller; and the clock on page 0,
// refreshed from the key poll at most once a minute. Written to the local
// screen only, never to the caller.
#include "sysop/status_bar.h"

#include <cstdarg>
#include <cstdio>
#include <string>
#include <string_view>

#include "caller/caller_info.h"
#include "pc/ansi_console.h"
#include "pc/ansi_sequence.h"
#include "pc/format_text.h"
#include "pc/idle_deadline.h"
#include "pc/machine.h"
#include "pc/screen.h"
#include "pc/std_streams.h"
#include "sysop/video_guard.h"
#include "term/charset_probe.h"
#include "term/colors.h"
#include "term/hotkey_table.h"
#include "term/local_screen.h"
#include "term/output.h"

namespace {

uint8_t clock_showing = 0;
char clock_text[9] = {};
int32_t clock_last = 0;
int16_t clock_first_call = 1;

constexpr int CLOCK_COL = 74;
constexpr int CLOCK_CHARS = 5;  // HH:MM

constexpr char BAR[] = "\x1b[0;30;47m";
constexpr char BAR_BLINK[] = "\x1b[30;47;5m";
constexpr int BAR_COLUMNS = 79;

// A bar line may hold no more than 79 columns: a longer one (an outsized
// value in the drop file) would wrap on the last row and scroll the
// whole screen.
std::string clip_columns(std::string_view text) {
    std::string out;
    int columns = 0;
    pc::SequenceScan scan;
    for (char c : text) {
        // Escape sequences and line ends take no column.
        if (scan.in_sequence(uint8_t(c)) || c == '\n') {
            out += c;
        } else if (columns < BAR_COLUMNS) {
            out += c;
            ++columns;
        }
    }
    return out;
}

void bar_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void bar_printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string line = pc::format_text_v(format, args);
    va_end(args);
    pc::stdout_write(clip_columns(line));
}

// A field of the drop file as the bar may show it.
std::string shown(const auto& field) {
    return pc::console_shown(field.view());
}

void draw_summary() {
    if (caller_info.local_mode)
        bar_printf("%s%2d (%-5s) %-35s                     %s  %c%c%s%c%s%c%c\n", BAR,
                   caller_info.node_number, "Local", shown(caller_info.user_name).c_str(),
                   caller_info.entry_time.c_str(), clock_text[0], clock_text[1], BAR_BLINK, ':',
                   BAR, clock_text[3], clock_text[4]);
    else
        bar_printf("%s%2d (%5u) %-35s                     %s  %c%c%s%c%s%c%c\n", BAR,
                   caller_info.node_number, unsigned(caller_info.baud_rate),
                   shown(caller_info.user_name).c_str(), caller_info.entry_time.c_str(),
                   clock_text[0], clock_text[1], BAR_BLINK, ':', BAR, clock_text[3], clock_text[4]);
    bar_printf(" %s  TO = %4ld    Level = %3d    U = %4ld    D = %4ld        [End]=Keys",
               shown(caller_info.last_call_date).c_str(), long(caller_info.times_on),
               caller_info.security_level, long(caller_info.uploads), long(caller_info.downloads));
}

// The keys page: the hotkeys that have a label, three to a row in cells of
// 24 columns, each name's closing bracket in its cell's 16th column so the
// equals signs line up.
constexpr int KEY_CELLS_PER_ROW = 3;
constexpr int KEY_ROWS = 2;
constexpr size_t KEY_CELL_COLUMNS = 24;
constexpr size_t KEY_NAME_END = 16;

constexpr bool on_keys_page(const Hotkey& hotkey) {
    return hotkey.bar_label != nullptr;
}
static_assert(hotkey_count(on_keys_page) <= KEY_CELLS_PER_ROW * KEY_ROWS,
              "more labelled hotkeys than the keys page has room for");
static_assert(hotkey_count([](const Hotkey& hotkey) {
                  return on_keys_page(hotkey) && hotkey.bar_name == nullptr;
              }) == 0,
              "a labelled hotkey without a name");

// A name that cannot end in its place follows the cell before after a blank.
void add_key_cell(std::string& row, size_t cell, const Hotkey& hotkey) {
    std::string name = std::string("[") + hotkey.bar_name + "]";
    size_t start = cell * KEY_CELL_COLUMNS + KEY_NAME_END;
    start = start > name.size() ? start - name.size() : 0;
    if (row.size() < start)
        row.resize(start, ' ');
    else if (!row.empty())
        row += ' ';
    row += name + " = " + hotkey.bar_label;
}

void draw_keys() {
    std::string rows[KEY_ROWS];
    size_t cell = 0;
    for (const Hotkey& hotkey : HOTKEY_TABLE) {
        if (!on_keys_page(hotkey)) continue;
        add_key_cell(rows[cell / KEY_CELLS_PER_ROW], cell % KEY_CELLS_PER_ROW, hotkey);
        ++cell;
    }
    bar_printf("%s%s\n", BAR, rows[0].c_str());
    bar_printf("%s%s", BAR, rows[1].c_str());
}

void draw_details() {
    // The password is never shown, only its length.
    std::string masked(caller_info.user_password.size(), '*');
    bar_printf("%s %-29s   Home : %-13s   Bus : %-13s\n", BAR, shown(caller_info.user_city).c_str(),
               shown(caller_info.home_phone).c_str(), shown(caller_info.business_phone).c_str());
    // The caller's character set, as --charset gave it or the probe found it.
    bar_printf(" Pwrd : %-12s   Subscription : %s   Page : %-2d  Chars : %s", masked.c_str(),
               shown(caller_info.expiration_date).c_str(), caller_info.screen_lines,
               charset_shown().c_str());
}

// Reads the time of day into clock_text, hours and minutes.
void read_clock_text() {
    std::string now = pc::machine().time_of_day();
    std::snprintf(clock_text, sizeof clock_text, "%.5s", now.c_str());
}

}  // namespace

void status_bar(int16_t status_page) {
    read_clock_text();
    guard_let_bar_through(true);
    int row, col;
    pc::video_read_cursor(row, col);
    set_cursor_visible(0);
    pc::video_scroll_up(0, STATUS_ATTR, STATUS_TOP_ROW, 0, pc::SCREEN_LAST_ROW,
                        pc::SCREEN_LAST_COL);
    pc::video_set_cursor(STATUS_TOP_ROW, 0);
    if (status_page == 0)
        draw_summary();
    else if (status_page == 2)
        draw_keys();
    else
        draw_details();
    clock_showing = status_page == 0 ? 1 : 0;
    set_cursor_visible(1);
    pc::video_set_cursor(row, col);
    guard_let_bar_through(false);
    pc::console_write(ansi_bright_yellow);
}

void status_clock() {
    int32_t now = pc::machine().calendar_time();
    if (clock_first_call) {
        clock_last = now;
        clock_first_call = 0;
    }
    if (!clock_showing) return;
    // A waiting door need not wake for the clock before it is due.
    pc::idle_wake_at_second(clock_last + CLOCK_REFRESH_SECONDS);
    if (now - clock_last < CLOCK_REFRESH_SECONDS) return;
    clock_last = now;
    pc::idle_wake_at_second(clock_last + CLOCK_REFRESH_SECONDS);
    read_clock_text();

    guard_let_bar_through(true);
    int row, col;
    pc::video_read_cursor(row, col);
    set_cursor_visible(0);
    pc::video_set_cursor(STATUS_TOP_ROW, CLOCK_COL);
    for (int i = 0; i < CLOCK_CHARS; ++i) {
        // Without an attribute, so the colon keeps its blink.
        pc::video_write_char(uint8_t(clock_text[i]), 1);
        pc::video_set_cursor(STATUS_TOP_ROW, CLOCK_COL + 1 + i);
    }
    pc::video_set_cursor(row, col);
    set_cursor_visible(1);
    guard_let_bar_through(false);
}

void status_bar_reset() {
    clock_showing = 0;
    clock_text[0] = '\0';
    clock_last = 0;
    clock_first_call = 1;
}
