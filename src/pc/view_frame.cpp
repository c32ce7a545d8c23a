// The attach messages, byte by byte. A screen message is its type, the
// cursor (row, column, start and end scan lines), then runs: the first
// cell's index (row * 80 + column) and the run's length as 16-bit little
// endian numbers, then a CP437 byte and an attribute for each cell.
#include "pc/view_frame.h"

namespace pc {

namespace {

constexpr int FRAME_CELLS = SCREEN_ROWS * SCREEN_COLS;
constexpr size_t FRAME_CURSOR_SIZE = 4;
constexpr size_t FRAME_RUN_HEADER = 4;
// Unchanged cells a run takes along rather than start a new one: a run
// header costs as much as two cells.
constexpr int FRAME_GAP_BRIDGED = 2;

const Cell& frame_cell(const Screen& screen, int index) {
    return screen.cells[index / SCREEN_COLS][index % SCREEN_COLS];
}

Cell& frame_cell(Screen& screen, int index) {
    return screen.cells[index / SCREEN_COLS][index % SCREEN_COLS];
}

void frame_put16(std::string& out, int value) {
    out += char(value & 0xFF);
    out += char((value >> 8) & 0xFF);
}

int frame_get16(std::string_view bytes, size_t at) {
    return uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8;
}

void frame_put_run(std::string& out, const Screen& now, int first, int count) {
    frame_put16(out, first);
    frame_put16(out, count);
    for (int i = first; i < first + count; ++i) {
        out += char(frame_cell(now, i).ch);
        out += char(frame_cell(now, i).attr);
    }
}

bool frame_cursor_same(const Screen& a, const Screen& b) {
    return a.cursor_row == b.cursor_row && a.cursor_col == b.cursor_col &&
           a.cursor_start == b.cursor_start && a.cursor_end == b.cursor_end;
}

// The end of the changed run that starts at first, unchanged gaps of a
// cell or two included.
int frame_run_end(const Screen& shown, const Screen& now, int first) {
    int end = first + 1;
    int gap = 0;
    for (int i = end; i < FRAME_CELLS && gap <= FRAME_GAP_BRIDGED; ++i) {
        if (frame_cell(shown, i) != frame_cell(now, i)) {
            end = i + 1;
            gap = 0;
        } else {
            ++gap;
        }
    }
    return end;
}

}  // namespace

bool frame_type_of(std::string_view message, frame_type& type) {
    if (message.empty()) return false;
    type = frame_type(message[0]);
    return true;
}

std::string frame_screen(const Screen& shown, const Screen& now, bool full) {
    std::string out;
    out += char(frame_type::screen);
    out += char(uint8_t(now.cursor_row));
    out += char(uint8_t(now.cursor_col));
    out += char(now.cursor_start);
    out += char(now.cursor_end);
    if (full) {
        frame_put_run(out, now, 0, FRAME_CELLS);
        return out;
    }
    bool changed = !frame_cursor_same(shown, now);
    for (int i = 0; i < FRAME_CELLS; ++i) {
        if (frame_cell(shown, i) == frame_cell(now, i)) continue;
        int end = frame_run_end(shown, now, i);
        frame_put_run(out, now, i, end - i);
        changed = true;
        i = end - 1;
    }
    return changed ? out : std::string();
}

bool frame_apply(std::string_view message, Screen& screen) {
    if (message.size() < 1 + FRAME_CURSOR_SIZE || message[0] != char(frame_type::screen))
        return false;
    int row = uint8_t(message[1]), col = uint8_t(message[2]);
    if (row >= SCREEN_ROWS || col >= SCREEN_COLS) return false;
    size_t at = 1 + FRAME_CURSOR_SIZE;
    while (at < message.size()) {
        if (message.size() - at < FRAME_RUN_HEADER) return false;
        int first = frame_get16(message, at), count = frame_get16(message, at + 2);
        at += FRAME_RUN_HEADER;
        if (first + count > FRAME_CELLS || message.size() - at < size_t(count) * 2) return false;
        for (int i = first; i < first + count; ++i, at += 2)
            frame_cell(screen, i) = Cell{uint8_t(message[at]), uint8_t(message[at + 1])};
    }
    screen.cursor_row = row;
    screen.cursor_col = col;
    screen.cursor_start = uint8_t(message[3]);
    screen.cursor_end = uint8_t(message[4]);
    return true;
}

std::string frame_key(const Key& key) {
    return {char(frame_type::key), char(key.ascii), char(key.scan)};
}

bool frame_read_key(std::string_view message, Key& key) {
    if (message.size() != 3 || message[0] != char(frame_type::key)) return false;
    key = Key{uint8_t(message[1]), uint8_t(message[2])};
    return true;
}

std::string frame_size(int text_rows) {
    return {char(frame_type::size), char(uint8_t(text_rows))};
}

bool frame_read_size(std::string_view message, int& text_rows) {
    if (message.size() != 2 || message[0] != char(frame_type::size)) return false;
    int rows = uint8_t(message[1]);
    if (rows < 1 || rows > SCREEN_ROWS - 2) return false;
    text_rows = rows;
    return true;
}

std::string frame_end(int errorlevel, std::string_view reason) {
    std::string out{char(frame_type::end), char(uint8_t(errorlevel))};
    out += reason;
    return out;
}

bool frame_read_end(std::string_view message, int& errorlevel, std::string& reason) {
    if (message.size() < 2 || message[0] != char(frame_type::end)) return false;
    errorlevel = uint8_t(message[1]);
    reason = message.substr(2);
    return true;
}

std::string frame_refused(std::string_view reason) {
    std::string out{char(frame_type::refused)};
    out += reason;
    return out;
}

bool frame_read_refused(std::string_view message, std::string& reason) {
    if (message.empty() || message[0] != char(frame_type::refused)) return false;
    reason = message.substr(1);
    return true;
}

}  // namespace pc
