// Reads DORINFOn.DEF; a file that ends before line 12 is refused. Line 1, the BBS's name, and line
// 6, the network type, are not used (the configuration names the BBS); a line 13 some hosts add
// (-1: a FOSSIL driver) is not read. What the format does not carry is filled in as for DOOR32.SYS:
// a 24-line screen, no phones, uploads, downloads or time credit.
#include "caller/dorinfo_def.h"

#include <optional>
#include <string>

#include "caller/caller_info.h"
#include "caller/door32_sys.h"
#include "pc/saturate.h"
#include "pc/text_file.h"

namespace {

constexpr char DORINFO_PREFIX[] = "dorinfo";
constexpr char DORINFO_SUFFIX[] = ".def";
// The characters after COM that hold the port number, as DOOR.SYS has.
constexpr size_t DORINFO_PORT_DIGITS = 3;
constexpr long DORINFO_SPEED_MAX = 65535;  // the speed fields' width
// Every line up to the minutes left must be there.
constexpr int DORINFO_LINES = 12;

char dorinfo_lower(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

bool dorinfo_same(std::string_view text, std::string_view lower) {
    if (text.size() != lower.size()) return false;
    for (size_t i = 0; i < text.size(); ++i)
        if (dorinfo_lower(text[i]) != lower[i]) return false;
    return true;
}

// Line 4: COM0 (a local caller) or COMn, a colon after it allowed.
void dorinfo_port(DropLines& reader) {
    std::string text;
    if (!reader.line(text)) return;
    std::string word = drop_trimmed(text);
    if (!word.empty() && word.back() == ':') word.pop_back();
    std::string_view digits = std::string_view(word).substr(word.size() < 3 ? word.size() : 3);
    if (!dorinfo_same(std::string_view(word).substr(0, 3), "com") || digits.empty() ||
        digits.size() > DORINFO_PORT_DIGITS ||
        digits.find_first_not_of("0123456789") != std::string_view::npos) {
        reader.fail(text, "is not a COM port (COM0 to COM999)");
        return;
    }
    long port = std::stol(std::string(digits));
    caller_info.local_mode = port == 0 ? 1 : 0;
    caller_info.port_index = port == 0 ? 0 : int16_t(port - 1);
}

// Line 5: "38400 BAUD,N,8,1", the speed the port runs at (0 for a local
// caller). A speed beyond the field's 16 bits is shown as 65535 and
// leaves the line as the host set it.
void dorinfo_speed(DropLines& reader) {
    std::string text;
    if (!reader.line(text)) return;
    std::string word = drop_trimmed(text);
    size_t digits = word.find_first_not_of("0123456789");
    if (digits == std::string::npos) digits = word.size();
    if (digits == 0 || digits > 10) {
        reader.fail(text, "does not begin with a speed");
        return;
    }
    long long speed = std::stoll(word.substr(0, digits));
    caller_info.baud_rate = uint16_t(speed > DORINFO_SPEED_MAX ? DORINFO_SPEED_MAX : speed);
    caller_info.locked_speed = uint16_t(speed > DORINFO_SPEED_MAX ? 0 : speed);
}

// Lines 7 and 8: the caller's first and last name, one name between them.
void dorinfo_name(DropLines& reader) {
    std::string first;
    if (!reader.line(first)) return;
    caller_info.user_name.assign(drop_trimmed(first));
    std::string last;
    if (!reader.line(last)) return;
    std::string name = drop_trimmed(first);
    std::string rest = drop_trimmed(last);
    if (!rest.empty()) name += (name.empty() ? "" : " ") + rest;
    caller_info.user_name.assign(name);
}

void dorinfo_lines(DropLines& reader) {
    if (!reader.skip()) return;  // the BBS's name
    std::string sysop;
    if (!reader.line(sysop)) return;
    if (!drop_trimmed(sysop).empty()) caller_info.sysop_name.assign(drop_trimmed(sysop));
    if (!reader.skip()) return;  // the sysop's last name
    dorinfo_port(reader);
    dorinfo_speed(reader);
    if (!reader.skip()) return;  // the network type
    dorinfo_name(reader);
    std::string city;
    if (!reader.line(city)) return;
    caller_info.user_city.assign(drop_trimmed(city));
    long value = 0;
    if (!reader.number(value, 0, DORINFO_GRAPHICS_MAX)) return;
    caller_info.ansi_enabled = value == 0 ? 0 : 1;
    if (!reader.number(value, INT16_MIN, INT32_MAX)) return;
    caller_info.security_level = pc::saturate_int16(value);
    if (!reader.number(value, INT32_MIN, INT32_MAX)) return;
    caller_info.minutes_left = pc::saturate_int16(value);
}

}  // namespace

int dorinfo_node_of(std::string_view file_name) {
    constexpr size_t PREFIX = sizeof DORINFO_PREFIX - 1;
    constexpr size_t SUFFIX = sizeof DORINFO_SUFFIX - 1;
    if (file_name.size() != PREFIX + 1 + SUFFIX) return 0;
    if (!dorinfo_same(file_name.substr(0, PREFIX), DORINFO_PREFIX) ||
        !dorinfo_same(file_name.substr(PREFIX + 1), DORINFO_SUFFIX))
        return 0;
    char n = dorinfo_lower(file_name[PREFIX]);
    if (n >= '1' && n <= '9') return n - '0';
    if (n >= 'a' && n <= 'z') return n - 'a' + 10;
    return 0;
}

DropRead read_dorinfo_def(std::string_view path, pc::TextFileRead& found) {
    caller_info.user_name.clear();
    caller_info.user_city.clear();
    caller_info.user_password.clear();
    if (!found.file) return drop_open_failed(found.error);
    pc::TextFile& file = *found.file;
    size_t slash = path.rfind('/');
    drop_caller_defaults(
        int16_t(dorinfo_node_of(slash == std::string_view::npos ? path : path.substr(slash + 1))));
    DropLines reader(file);
    dorinfo_lines(reader);
    reader.require_lines(DORINFO_LINES, "the minutes left");
    return reader.result();
}
