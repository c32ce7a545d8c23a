// A screen's bytes reach the caller as the file has them, whatever runs
// the door writes them in: every byte value, lines longer than a screen's
// row, a file far larger than the door's blocks and the line's chunks;
// Ctrl-Z alone is left out. On a raw line, on telnet (IAC doubled) and
// in UTF-8 (each CP437 glyph as its character).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "e2e/e2e_caller.h"
#include "e2e/e2e_support.h"

namespace {

constexpr char RUNS_START[] = "<<runs>>";
constexpr char RUNS_END[] = "<<end of runs>>";
constexpr int RUNS_LINES = 1500;
constexpr int RUNS_LINE_BYTES = 150;
constexpr char CTRL_Z = '\x1a';

// Lines of every byte value in turn, each line starting further on.
std::string runs_every_byte() {
    std::string body;
    for (int line = 0; line < RUNS_LINES; ++line) {
        for (int i = 0; i < RUNS_LINE_BYTES; ++i)
            body += char((line * 7 + i) % 256);
        body += "\r\n";
    }
    return body;
}

// Text as BBS screens have it, with the glyphs whose UTF-8 form is known.
struct Glyph {
    char cp437;
    const char* utf8;
};
constexpr Glyph RUNS_GLYPHS[] = {
    {'\xc9', "\xe2\x95\x94"}, {'\xcd', "\xe2\x95\x90"}, {'\xbb', "\xe2\x95\x97"},
    {'\xb0', "\xe2\x96\x91"}, {'\xdb', "\xe2\x96\x88"}, {'\x82', "\xc3\xa9"},
    {'\xff', "\xc2\xa0"},     {'\x01', "\xe2\x98\xba"}, {'\x7f', "\xe2\x8c\x82"},
};

std::string runs_glyph_text(bool utf8) {
    std::string body;
    for (int line = 0; line < RUNS_LINES; ++line) {
        body += "\x1b[1;3" + std::to_string(line % 8) + "m\tline " + std::to_string(line) + " ";
        for (int i = 0; i < 60 + line % 50; ++i) {
            const Glyph& g = RUNS_GLYPHS[size_t(line + i) % std::size(RUNS_GLYPHS)];
            if (i % 3 == 0)
                body += char('a' + i % 26);
            else
                body += utf8 ? std::string(g.utf8) : std::string(1, g.cp437);
        }
        body += line % 5 == 0 ? "\x1b[K\r\n" : "\r\n";
    }
    return body;
}

std::string without_ctrl_z(std::string bytes) {
    std::erase(bytes, CTRL_Z);
    return bytes;
}

std::string iac_doubled(const std::string& bytes) {
    std::string out;
    for (char c : bytes) {
        out += c;
        if (c == '\xff') out += c;
    }
    return out;
}

// The caller's bytes between the markers of a screen shown as the welcome.
std::string runs_received(const std::string& body, e2e::caller_line kind,
                          const std::vector<std::string>& args) {
    e2e::Node node;
    node.write("welcome", "{" + std::string(RUNS_START) + body + RUNS_END + "\r\n");
    auto caller = e2e::call_on(node, kind, args);
    if (!caller) return "no door";
    std::string got;
    if (!caller->take_until(e2e::ANY_KEY_PROMPT, got)) return "no prompt: " + got;
    size_t start = got.find(RUNS_START);
    size_t end = got.find(RUNS_END);
    if (start == std::string::npos || end == std::string::npos) return "no markers";
    start += sizeof RUNS_START - 1;
    return got.substr(start, end - start);
}

}  // namespace

TEST(ScreenRuns, EveryByteReachesTheCallerAsTheFileHasIt) {
    std::string body = runs_every_byte();
    std::string expected = without_ctrl_z(body);
    EXPECT_TRUE(runs_received(body, e2e::caller_line::socketpair, {}) == expected)
        << "the raw line's bytes differ";
    EXPECT_TRUE(runs_received(body, e2e::caller_line::telnet, {}) == iac_doubled(expected))
        << "the telnet line's bytes differ";
}

TEST(ScreenRuns, AUtf8CallerGetsEachGlyphAsItsCharacter) {
    std::string body = runs_glyph_text(false);
    std::string expected = runs_glyph_text(true);
    for (auto kind : {e2e::caller_line::socketpair, e2e::caller_line::telnet}) {
        std::string got = runs_received(body, kind, {"--charset=utf8"});
        EXPECT_TRUE(got == expected) << e2e::caller_line_name(kind) << ": " << got.substr(0, 200);
    }
}
