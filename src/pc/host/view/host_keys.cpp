// The sysop's keys as the PC keyboard gives them: what ncurses decodes from
// the terminal turned into (ASCII, scan code) pairs.
#include "pc/host/view/host_keys.h"

#include <cstdio>
#include <string>

#include "pc/cp437.h"
#include "pc/host/view/curses_calls.h"
#include "pc/utf8_encoder.h"

namespace pc::host {

namespace {

// ncurses numbers the modified function keys in groups of twelve: plain,
// Shift, Ctrl, Ctrl-Shift, Alt, Alt-Shift (F13 is Shift-F1, F34 Ctrl-F10).
constexpr int KEYS_PER_GROUP = 12;
constexpr int KEY_GROUPS = 6;
constexpr int LAST_FUNCTION_KEY = 63;  // ncurses has KEY_F(0) to KEY_F(63)
constexpr int PC_FUNCTION_KEYS = 10;

// The PC's scan codes of F1 and of F11 in each group. The PC has no
// Ctrl-Shift or Alt-Shift codes; the BIOS gives the Ctrl and Alt ones.
constexpr uint8_t scan_f1_of_group[KEY_GROUPS] = {SCAN_F1,      SCAN_SHIFT_F1, SCAN_CTRL_F1,
                                                  SCAN_CTRL_F1, SCAN_ALT_F1,   SCAN_ALT_F1};
constexpr uint8_t scan_f11_of_group[KEY_GROUPS] = {SCAN_F11,      SCAN_SHIFT_F11, SCAN_CTRL_F11,
                                                   SCAN_CTRL_F11, SCAN_ALT_F11,   SCAN_ALT_F11};

// The xterm modifier parameter and the ncurses group it stands for.
struct key_modifier {
    int parameter;
    int group;
};
constexpr key_modifier xterm_modifiers[] = {{2, 1}, {5, 2}, {6, 3}, {3, 4}};
constexpr int CTRL_GROUP = 2;

// The numbers in "ESC [ n ~" of F1 to F10 (rxvt and xterm with VT220 keys
// alike); xterm sends F1 to F4 as "ESC [ 1 ; m P" to "S" when modified.
constexpr int vt_function_number[PC_FUNCTION_KEYS] = {11, 12, 13, 14, 15, 17, 18, 19, 20, 21};
constexpr int XTERM_LETTER_KEYS = 4;

constexpr uint8_t ASCII_BACKSPACE = 8;
constexpr uint8_t ASCII_ENTER = 13;
constexpr uint8_t ASCII_DEL = 127;

Key extended(uint8_t scan) {
    return Key{0, scan};
}

void keys_define_if_free(const CursesCalls& curses, const char* sequence, int code) {
    if (curses.key_defined(sequence) == 0) curses.define_key(sequence, code);
}

void keys_define_modified_function_keys(const CursesCalls& curses) {
    char sequence[16];
    for (const key_modifier& m : xterm_modifiers) {
        for (int i = 0; i < PC_FUNCTION_KEYS; ++i) {
            int code = KEY_F(m.group * KEYS_PER_GROUP + i + 1);
            if (i < XTERM_LETTER_KEYS)
                std::snprintf(sequence, sizeof sequence, "\033[1;%d%c", m.parameter, 'P' + i);
            else
                std::snprintf(sequence, sizeof sequence, "\033[%d;%d~", vt_function_number[i],
                              m.parameter);
            keys_define_if_free(curses, sequence, code);
        }
    }
    // rxvt marks Ctrl with a caret in place of the tilde.
    for (int i = 0; i < PC_FUNCTION_KEYS; ++i) {
        std::snprintf(sequence, sizeof sequence, "\033[%d^", vt_function_number[i]);
        keys_define_if_free(curses, sequence, KEY_F(CTRL_GROUP * KEYS_PER_GROUP + i + 1));
    }
}

void keys_define_home_and_end(const CursesCalls& curses) {
    keys_define_if_free(curses, "\033[H", KEY_HOME);
    keys_define_if_free(curses, "\033OH", KEY_HOME);
    keys_define_if_free(curses, "\033[1~", KEY_HOME);
    keys_define_if_free(curses, "\033[7~", KEY_HOME);
    keys_define_if_free(curses, "\033[F", KEY_END);
    keys_define_if_free(curses, "\033OF", KEY_END);
    keys_define_if_free(curses, "\033[4~", KEY_END);
    keys_define_if_free(curses, "\033[8~", KEY_END);
}

bool keys_from_function_key(int number, Key& key) {
    if (number < 1 || number > LAST_FUNCTION_KEY) return false;
    int group = (number - 1) / KEYS_PER_GROUP;
    int index = (number - 1) % KEYS_PER_GROUP;
    if (index < PC_FUNCTION_KEYS)
        key = extended(uint8_t(scan_f1_of_group[group] + index));
    else
        key = extended(uint8_t(scan_f11_of_group[group] + index - PC_FUNCTION_KEYS));
    return true;
}

struct key_sequence {
    uint8_t scan;
    const char* bytes;
};

// The pcansi description knows the cursor keys and Home; the rest are sent
// as xterm does, which line editors understand whatever TERM says.
constexpr key_sequence terminal_sequences[] = {
    {SCAN_UP, "\033[A"},      {SCAN_DOWN, "\033[B"},      {SCAN_RIGHT, "\033[C"},
    {SCAN_LEFT, "\033[D"},    {SCAN_HOME, "\033[H"},      {SCAN_END, "\033[F"},
    {SCAN_PGUP, "\033[5~"},   {SCAN_PGDN, "\033[6~"},     {SCAN_INSERT, "\033[2~"},
    {SCAN_DELETE, "\033[3~"}, {SCAN_SHIFT_TAB, "\033[Z"}, {SCAN_CTRL_2, ""},
};

}  // namespace

void host_keys_to_terminal(const Key& key, std::string& bytes) {
    if (key.ascii == ASCII_BACKSPACE) {
        bytes += char(ASCII_DEL);  // what a pty's line discipline erases with
    } else if (key.ascii >= 0x80) {
        const Utf8Glyph& glyph = utf8_glyph(key.ascii);
        bytes.append(reinterpret_cast<const char*>(glyph.bytes), glyph.length);
    } else if (key.ascii != 0) {
        bytes += char(key.ascii);  // control characters stay themselves
    } else if (key.scan == SCAN_CTRL_2) {
        bytes += '\0';
    } else if (key.scan >= SCAN_F1 && key.scan < SCAN_F1 + PC_FUNCTION_KEYS) {
        bytes += "\033[" + std::to_string(vt_function_number[key.scan - SCAN_F1]) + "~";
    } else {
        for (const key_sequence& sequence : terminal_sequences)
            if (sequence.scan == key.scan) bytes += sequence.bytes;
    }
}

void host_keys_define(const CursesCalls& curses) {
    keys_define_modified_function_keys(curses);
    keys_define_home_and_end(curses);
}

bool host_keys_from_code(int code, Key& key) {
    if (code > KEY_F0 && code <= KEY_F(LAST_FUNCTION_KEY))
        return keys_from_function_key(code - KEY_F0, key);
    switch (code) {
        case KEY_HOME:
        case KEY_FIND:
        case KEY_A1:
            key = extended(SCAN_HOME);
            return true;
        case KEY_UP:
            key = extended(SCAN_UP);
            return true;
        case KEY_PPAGE:
        case KEY_A3:
            key = extended(SCAN_PGUP);
            return true;
        case KEY_LEFT:
            key = extended(SCAN_LEFT);
            return true;
        case KEY_B2:
            key = extended(SCAN_CENTRE);
            return true;
        case KEY_RIGHT:
            key = extended(SCAN_RIGHT);
            return true;
        case KEY_END:
        case KEY_SELECT:
        case KEY_C1:
            key = extended(SCAN_END);
            return true;
        case KEY_DOWN:
            key = extended(SCAN_DOWN);
            return true;
        case KEY_NPAGE:
        case KEY_C3:
            key = extended(SCAN_PGDN);
            return true;
        case KEY_IC:
            key = extended(SCAN_INSERT);
            return true;
        case KEY_DC:
            key = extended(SCAN_DELETE);
            return true;
        case KEY_BTAB:
            key = extended(SCAN_SHIFT_TAB);
            return true;
        case KEY_ENTER:
            key = Key{ASCII_ENTER, 0};
            return true;
        case KEY_BACKSPACE:
            key = Key{ASCII_BACKSPACE, 0};
            return true;
        default:
            return false;
    }
}

bool host_keys_from_char(char32_t ch, Key& key) {
    if (ch == 0) {
        key = extended(SCAN_CTRL_2);
        return true;
    }
    // Terminals send DEL for the Backspace key; the PC's Backspace is BS.
    if (ch == ASCII_DEL) {
        key = Key{ASCII_BACKSPACE, 0};
        return true;
    }
    if (ch < 0x80) {
        key = Key{uint8_t(ch), 0};
        return true;
    }
    // Only the upper half: a typed smiley must not turn into Ctrl-A.
    uint8_t byte = 0;
    if (!cp437_from_unicode(ch, byte) || byte < 0x80) return false;
    key = Key{byte, 0};
    return true;
}

}  // namespace pc::host
