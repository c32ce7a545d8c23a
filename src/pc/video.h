// The video service: every request made of the screen goes through an
// installable handler chain, like the BIOS video interrupt. The default
// handler acts on the Screen; a filter installed in front of it sees the
// request as plain registers, may change them, and passes them on.
#pragma once

#include <cstdint>

namespace pc {

enum video_function : uint8_t {
    VIDEO_SET_CURSOR_SHAPE = 0x01,  // CH start line, CL end line
    VIDEO_SET_CURSOR = 0x02,        // BH page, DH row, DL column
    VIDEO_READ_CURSOR = 0x03,       // BH page -> DH row, DL column, CH/CL shape
    VIDEO_SCROLL_UP = 0x06,         // AL lines (0 blanks), BH fill, CH/CL..DH/DL window
    VIDEO_SCROLL_DOWN = 0x07,       // as scroll up, the other way
    VIDEO_READ_CHAR_ATTR = 0x08,    // BH page -> AL char, AH attribute at the cursor
    VIDEO_WRITE_CHAR_ATTR = 0x09,   // AL char, BH page, BL attribute, CX count
    VIDEO_WRITE_CHAR = 0x0A,        // AL char, BH page, CX count; keeps attributes
    VIDEO_TELETYPE = 0x0E,          // AL char, BH page
    // A run of characters with one attribute, as the BIOS's write string
    // with AL 1 (the cursor moves), but kept to one row: BL attribute, BH
    // page, CX count, DH/DL where it starts, `text` the characters. The
    // run is cut at the row's end and the cursor is left after it (on the
    // last column at most). Written byte by byte it would be, for each
    // character, a write at the cursor and a cursor put one column on.
    VIDEO_WRITE_RUN = 0x13,
    VIDEO_READ_MODE = 0x0F,  // -> AL mode, AH columns, BH page
};

// The registers of one video call.
struct VideoRegs {
    uint8_t ah = 0, al = 0, bh = 0, bl = 0, ch = 0, cl = 0, dh = 0, dl = 0;
    const uint8_t* text = nullptr;  // ES:BP of a run

    uint16_t cx() const { return uint16_t(ch << 8 | cl); }
    uint16_t dx() const { return uint16_t(dh << 8 | dl); }
    void set_ax(uint16_t v) { ah = uint8_t(v >> 8), al = uint8_t(v); }
    void set_bx(uint16_t v) { bh = uint8_t(v >> 8), bl = uint8_t(v); }
    void set_cx(uint16_t v) { ch = uint8_t(v >> 8), cl = uint8_t(v); }
    void set_dx(uint16_t v) { dh = uint8_t(v >> 8), dl = uint8_t(v); }
};

using video_handler = void (*)(VideoRegs&);

// Makes a video call through the installed chain.
void video_call(VideoRegs& regs);
// The handler now installed, and installing another (the filter keeps the
// one it replaces and passes calls on to it).
video_handler video_get_handler();
void video_set_handler(video_handler handler);
// The default handler: the BIOS acting on the Screen.
void video_bios(VideoRegs& regs);

// Convenience calls through the chain.
void video_set_cursor(int row, int col);
void video_read_cursor(int& row, int& col);
void video_scroll_up(int lines, uint8_t fill, int top, int left, int bottom, int right);
void video_scroll_down(int lines, uint8_t fill, int top, int left, int bottom, int right);
void video_set_cursor_shape(uint8_t start, uint8_t end);
int video_read_mode();
void video_read_char_attr(uint8_t& ch, uint8_t& attr);
void video_write_char_attr(uint8_t ch, uint8_t attr, int count);
void video_write_char(uint8_t ch, int count);
void video_teletype(uint8_t ch);
void video_write_run(const uint8_t* text, int count, uint8_t attr, int row, int col);

constexpr int VIDEO_MODE_COLOR_TEXT = 3;

// The rows of the text area that writers may use, from the top: the PC's
// 23 (the status bar keeps rows 23 and 24), or fewer while the sysop's
// shell runs on a pty that has fewer, so that its programs scroll where
// they take the bottom to be. The status bar's guard keeps the rows below
// them as it keeps the bar's.
constexpr int VIDEO_TEXT_ROWS = 23;
int video_text_rows();
// Sets them (1 to 23; 23 for all). A cursor below the new last row takes
// the text up with it, so that the row it is on stays its row.
void video_set_text_rows(int rows);

}  // namespace pc
