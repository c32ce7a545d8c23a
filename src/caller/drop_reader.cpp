// The line and number rules shared by the one-value-a-line readers.
#include "caller/drop_reader.h"

#include <cerrno>
#include <cstring>

#include "pc/dos_file.h"

namespace {

constexpr char DROP_BLANKS[] = " \t";
// Ten digits after the sign reach every 32-bit value, the lowest too.
constexpr size_t DROP_NUMBER_DIGITS_MAX = 10;
// A bad line is quoted in its message up to this many characters.
constexpr size_t DROP_QUOTED_MAX = 40;

bool drop_all_digits(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

}  // namespace

bool DropLines::line(std::string& text) {
    text.clear();
    if (!result_.ok) return false;
    int c = file_.get();
    if (c == pc::TextFile::END) return false;
    ++line_number_;
    while (c != pc::TextFile::END && c != '\n') {
        if (text.size() < DROP_LINE_KEPT) text.push_back(char(c));
        c = file_.get();
    }
    while (!text.empty() && text.back() == '\r')
        text.pop_back();
    return true;
}

bool DropLines::number(long& value, long low, long high, bool fraction_allowed) {
    std::string text;
    if (!line(text)) return false;
    std::string digits = drop_trimmed(text);
    if (fraction_allowed) {
        size_t point = digits.find('.');
        if (point != std::string::npos) {
            std::string_view fraction = std::string_view(digits).substr(point + 1);
            if (!fraction.empty() && !drop_all_digits(fraction)) {
                fail(text, "is not a number");
                return false;
            }
            digits.resize(point);
        }
    }
    size_t start = !digits.empty() && (digits[0] == '-' || digits[0] == '+') ? 1 : 0;
    std::string_view magnitude = std::string_view(digits).substr(start);
    if (!drop_all_digits(magnitude) || magnitude.size() > DROP_NUMBER_DIGITS_MAX) {
        fail(text, "is not a number");
        return false;
    }
    long long parsed = std::stoll(digits);
    if (parsed < low || parsed > high) {
        fail(text, "is out of range");
        return false;
    }
    value = long(parsed);
    return true;
}

bool DropLines::skip() {
    std::string unused;
    return line(unused);
}

void DropLines::fail(const std::string& text, const char* why) {
    if (!result_.ok) return;
    result_.ok = false;
    result_.error =
        "line " + std::to_string(line_number_) + " (\"" + drop_quoted(text) + "\") " + why;
}

void DropLines::require_lines(int count, const char* what) {
    if (!result_.ok || line_number_ >= count) return;
    result_.ok = false;
    result_.error = line_number_ == 0
                        ? std::string("is empty")
                        : "ends after line " + std::to_string(line_number_) + ", before line " +
                              std::to_string(count) + " (" + what + ")";
}

// A line as a message quotes it: control bytes as '?', so that a hostile
// file cannot drive the terminal or the log it is shown on, and a long
// line cut short.
std::string drop_quoted(std::string_view text) {
    std::string shown;
    for (char c : text.substr(0, DROP_QUOTED_MAX)) {
        unsigned char byte = static_cast<unsigned char>(c);
        shown.push_back(byte < 0x20 || byte == 0x7f ? '?' : c);
    }
    if (text.size() > DROP_QUOTED_MAX) shown += "...";
    return shown;
}

std::string drop_trimmed(std::string_view text) {
    size_t first = text.find_first_not_of(DROP_BLANKS);
    if (first == std::string_view::npos) return {};
    size_t last = text.find_last_not_of(DROP_BLANKS);
    return std::string(text.substr(first, last - first + 1));
}

std::string drop_first_word(std::string_view text) {
    std::string trimmed = drop_trimmed(text);
    return trimmed.substr(0, trimmed.find_first_of(DROP_BLANKS));
}

DropRead drop_read(DropReaderFunction reader, std::string_view path) {
    pc::TextFileRead found = pc::TextFile::read(path);
    return reader(path, found);
}

DropRead drop_open_failed(int error) {
    DropRead failed;
    failed.ok = false;
    failed.open_error = error != 0 ? error : EIO;
    // A link in the drop directory that is not followed says whose it is.
    failed.error = pc::dos_error_text(failed.open_error);
    return failed;
}
