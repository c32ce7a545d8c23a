// Reads DOOR.SYS into the caller record: the lines every form has, then
// the long form's lines up to the time credit, then the node rule.
#include "caller/door_sys.h"

#include <string>

#include "caller/caller_info.h"
#include "caller/door_sys_doubt.h"
#include "caller/text_scan.h"
#include "pc/dos_file.h"
#include "pc/text_file.h"

namespace {

constexpr uint16_t DOOR_SYS_LOCKED_YES_SPEED = 19200;
// The characters after "COM" in line 1 that hold the port number.
constexpr size_t DOOR_SYS_PORT_FIRST = 3;
constexpr size_t DOOR_SYS_PORT_DIGITS = 3;

// A number into a field of its own width; the field keeps its value when
// there is none. The cast is the wrap a 16-bit field gives a larger number.
template <typename Field>
void door_sys_number(pc::TextFile& file, Field& field) {
    long value = 0;
    if (scan_decimal(file, value)) field = static_cast<Field>(value);
}

void door_sys_skip_numbers(pc::TextFile& file, int count) {
    long unused = 0;
    for (int i = 0; i < count; ++i)
        scan_decimal(file, unused);
}

template <typename Text>
void door_sys_word(pc::TextFile& file, Text& field) {
    std::string word;
    if (scan_word(file, word)) field.assign(word);
}

void door_sys_skip_words(pc::TextFile& file, int count) {
    std::string unused;
    for (int i = 0; i < count; ++i)
        scan_word(file, unused);
}

// Line 1, "COMn:". No digits after COM, or no line at all, is port 0: the
// caller is at the local console.
void door_sys_port(pc::TextFile& file) {
    std::string word;
    scan_word(file, word);
    long port = 0;
    if (word.size() > DOOR_SYS_PORT_FIRST) {
        port = scan_atol(word.substr(DOOR_SYS_PORT_FIRST, DOOR_SYS_PORT_DIGITS));
    }
    caller_info.local_mode = port == 0 ? 1 : 0;
    // At most three digits, so the index always fits its 16 bits.
    caller_info.port_index = port == 0 ? 0 : static_cast<int16_t>(port - 1);
}

// Line 5: N keeps the connect speed, Y is the usual locked 19200, anything
// else is the speed itself.
void door_sys_locked_speed(pc::TextFile& file) {
    std::string word;
    if (!scan_word(file, word)) return;
    if (word[0] == 'N') {
        caller_info.locked_speed = caller_info.baud_rate;
    } else if (word[0] == 'Y') {
        caller_info.locked_speed = DOOR_SYS_LOCKED_YES_SPEED;
    } else {
        // An unsigned 16-bit field: 38400 stays 38400.
        caller_info.locked_speed = static_cast<uint16_t>(scan_atol(word));
    }
}

void door_sys_ansi(pc::TextFile& file) {
    std::string word;
    if (scan_word(file, word)) caller_info.ansi_enabled = word == "GR" ? 1 : 0;
}

// The conference line may be longer than one line step takes: it is read
// step by step until the step that holds its line end (a step short of
// its limit without one has met the end of the file).
void door_sys_skip_long_line(pc::TextFile& file) {
    std::string chunk;
    while (scan_line(file, chunk) && chunk.back() != '\n') {
    }
}

// Lines 1 to 35, which both forms have.
void door_sys_common_lines(pc::TextFile& file) {
    door_sys_port(file);
    door_sys_number(file, caller_info.baud_rate);
    door_sys_skip_numbers(file, 1);
    door_sys_number(file, caller_info.node_number);
    door_sys_locked_speed(file);
    door_sys_skip_words(file, 4);
    scan_rest_of_line(file);

    scan_text_line(file, caller_info.user_name);
    scan_text_line(file, caller_info.user_city);
    scan_text_line(file, caller_info.home_phone);
    scan_text_line(file, caller_info.business_phone);
    scan_text_line(file, caller_info.user_password);
    door_sys_number(file, caller_info.security_level);
    door_sys_number(file, caller_info.times_on);
    door_sys_word(file, caller_info.last_call_date);
    door_sys_skip_words(file, 1);
    door_sys_number(file, caller_info.minutes_left);
    door_sys_ansi(file);
    door_sys_number(file, caller_info.screen_lines);
    door_sys_skip_words(file, 1);
    scan_rest_of_line(file);

    door_sys_skip_long_line(file);
    door_sys_skip_words(file, 1);
    door_sys_word(file, caller_info.expiration_date);
    door_sys_skip_numbers(file, 1);
    door_sys_skip_words(file, 1);
    door_sys_number(file, caller_info.uploads);
    door_sys_number(file, caller_info.downloads);
    door_sys_skip_numbers(file, 2);
    scan_rest_of_line(file);

    scan_rest_of_line(file);
    door_sys_word(file, caller_info.main_dir);
    door_sys_skip_words(file, 1);
    // Only the first word: the host calls its operator by it.
    door_sys_word(file, caller_info.sysop_name);
    scan_rest_of_line(file);
}

// Lines 36 to 40. True when line 40 is there, which makes the file the
// long form; a file that ends sooner, even within line 35, is the short
// form. Line 40 starting with N means no record locking, so no node.
bool door_sys_long_form(pc::TextFile& file) {
    for (int line = 36; line <= 39; ++line) {
        if (!scan_rest_of_line(file)) return false;
    }
    std::string line_40;
    if (!scan_line(file, line_40)) return false;
    if (line_40[0] == 'N') caller_info.node_number = 0;
    return true;
}

// Lines 41 and 42; a file that ends before line 42 leaves the credit at
// 0. Nothing after the time credit is kept, so reading ends there.
void door_sys_time_credit(pc::TextFile& file) {
    door_sys_skip_numbers(file, 1);
    door_sys_number(file, caller_info.time_credit);
}

// A short form tells nothing about record locking; the lock file in the
// host's main directory does, except on PCBoard, whose node always stands.
void door_sys_short_form_node() {
    if (caller_info.pcboard_mode) return;
    std::string lock_path = pc::dos_join(caller_info.main_dir.view(), "DUMMYLOK.DAT");
    if (pc::dos_file_missing(lock_path)) caller_info.node_number = 0;
}

}  // namespace

std::string door_sys_path() {
    return pc::dos_join(caller_info.drop_dir.view(), "DOOR.SYS");
}

DropRead read_door_sys(std::string_view /*path*/, pc::TextFileRead& found) {
    caller_info.user_name.clear();
    caller_info.user_city.clear();
    caller_info.user_password.clear();
    if (!found.file) return drop_open_failed(found.error);
    pc::TextFile& file = *found.file;

    door_sys_common_lines(file);
    if (door_sys_long_form(file)) {
        door_sys_time_credit(file);
    } else {
        door_sys_short_form_node();
    }
    DropRead result;
    result.doubt = door_sys_doubt(file);
    return result;
}
