// Whether a DOOR.SYS looks like one.
#include "caller/door_sys_doubt.h"

#include <cctype>

#include "caller/drop_reader.h"
#include "pc/text_file.h"

namespace {

constexpr int DOOR_SYS_MINUTES_LINE = 19;

// "COM" (any case), its digits, and the colon hosts write after them.
bool door_sys_is_port(const std::string& text) {
    // With four characters present, the prefix loop cannot index past the end.
    if (text.size() < 4) return false;
    for (size_t i = 0; i < 3; ++i)
        if (std::toupper(static_cast<unsigned char>(text[i])) != "COM"[i]) return false;
    size_t end = text.back() == ':' ? text.size() - 1 : text.size();
    // "COM:" passes the length test but has end 3, so no digit, and is refused; "COM1:" has end 4
    // and one digit to check.
    if (end == 3) return false;
    for (size_t i = 3; i < end; ++i)
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
    return true;
}

bool door_sys_is_number(const std::string& text) {
    // A sign alone is no number: "-" gives start 1, which its size of 1 does not exceed.
    size_t start = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
    return text.size() > start && text.find_first_not_of("0123456789", start) == std::string::npos;
}

std::string door_sys_doubting(int line, const std::string& text, const char* why) {
    return "DOOR.SYS line " + std::to_string(line) + " is \"" + drop_quoted(text) + "\": " + why +
           "; is this a DOOR.SYS?";
}

}  // namespace

std::string door_sys_doubt(pc::TextFile& file) {
    // The reader has already moved through the file, and DropLines counts lines from wherever it
    // starts.
    file.rewind();
    DropLines lines(file);
    std::string text;
    // An empty file raises no doubt.
    if (!lines.line(text)) return {};
    std::string port = drop_trimmed(text);
    if (!door_sys_is_port(port)) return door_sys_doubting(1, port, "not a port");
    while (lines.line_number() < DOOR_SYS_MINUTES_LINE)
        if (!lines.line(text)) return {};  // a short form has no minutes to doubt
    std::string minutes = drop_trimmed(text);
    if (!door_sys_is_number(minutes))
        return door_sys_doubting(19, minutes, "not a number of minutes");
    return {};
}
