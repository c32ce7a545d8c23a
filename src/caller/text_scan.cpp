// The formatted reading steps of the configuration and drop-file readers,
// kept to what fscanf "%s", "%d", "%x", "%ld" and fgets do on a text file.
#include "caller/text_scan.h"

namespace {

// The white space a formatted read skips, independent of the locale.
bool scan_is_space(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

int scan_digit_value(int c, unsigned base) {
    int value = -1;
    if (c >= '0' && c <= '9') value = c - '0';
    if (base == 16 && c >= 'a' && c <= 'f') value = c - 'a' + 10;
    if (base == 16 && c >= 'A' && c <= 'F') value = c - 'A' + 10;
    return value;
}

// The first character that is not white space, or END.
int scan_skip_space(pc::TextFile& file) {
    int c = file.get();
    while (c != pc::TextFile::END && scan_is_space(c))
        c = file.get();
    return c;
}

// Gives back the character that stopped a scan; the end of the file is
// not a character and stays met.
void scan_put_back(pc::TextFile& file, int c) {
    if (c != pc::TextFile::END) file.unget();
}

// The body of "%d" and "%x": a sign, an optional 0x before hexadecimal
// digits (as fscanf takes it), then digits. Unsigned arithmetic, so that an
// overlong number wraps instead of overflowing.
bool scan_number(pc::TextFile& file, unsigned base, unsigned long& magnitude, bool& negative) {
    int c = scan_skip_space(file);
    negative = c == '-';
    if (c == '-' || c == '+') c = file.get();
    bool any_digit = false;
    magnitude = 0;
    if (base == 16 && c == '0') {
        any_digit = true;
        c = file.get();
        if (c == 'x' || c == 'X') c = file.get();
    }
    for (int digit = scan_digit_value(c, base); digit >= 0; digit = scan_digit_value(c, base)) {
        magnitude = magnitude * base + static_cast<unsigned long>(digit);
        any_digit = true;
        c = file.get();
    }
    scan_put_back(file, c);
    return any_digit;
}

}  // namespace

bool scan_word(pc::TextFile& file, std::string& word) {
    word.clear();
    int c = scan_skip_space(file);
    while (c != pc::TextFile::END && !scan_is_space(c)) {
        word.push_back(static_cast<char>(c));
        c = file.get();
    }
    scan_put_back(file, c);
    return !word.empty();
}

bool scan_decimal(pc::TextFile& file, long& value) {
    unsigned long magnitude = 0;
    bool negative = false;
    if (!scan_number(file, 10, magnitude, negative)) return false;
    value = static_cast<long>(negative ? 0UL - magnitude : magnitude);
    return true;
}

bool scan_hex(pc::TextFile& file, unsigned long& value) {
    unsigned long magnitude = 0;
    bool negative = false;
    if (!scan_number(file, 16, magnitude, negative)) return false;
    value = negative ? 0UL - magnitude : magnitude;
    return true;
}

bool scan_line(pc::TextFile& file, std::string& line, int max) {
    line.clear();
    while (static_cast<int>(line.size()) < max) {
        int c = file.get();
        if (c == pc::TextFile::END) break;
        line.push_back(static_cast<char>(c));
        if (c == '\n') break;
    }
    return !line.empty();
}

bool scan_rest_of_line(pc::TextFile& file) {
    std::string discarded;
    return scan_line(file, discarded);
}

void scan_cut_line_end(std::string& line, int max) {
    if (line.empty()) return;
    // A last line without a line end keeps its last character: that one is
    // part of the text, not the line end the cut is meant for.
    if (line.back() == '\n' || static_cast<int>(line.size()) == max) line.pop_back();
}

long scan_atol(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && scan_is_space(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = i < text.size() && text[i] == '-';
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
    unsigned long magnitude = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        magnitude = magnitude * 10 + static_cast<unsigned long>(text[i] - '0');
    }
    return static_cast<long>(negative ? 0UL - magnitude : magnitude);
}
