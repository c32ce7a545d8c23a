// The caller's character set: CP437 to UTF-8 on the way out, escape
// sequences and the bytes a terminal acts on unchanged; UTF-8 to CP437
// keys on the way in, broken input never more than one key.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/utf8_decoder.h"
#include "pc/utf8_encoder.h"

namespace {

std::string encode(const std::string& bytes) {
    pc::Utf8Encoder encoder;
    std::string out;
    for (char c : bytes) {
        uint8_t buf[pc::CHARSET_OUT_MAX];
        size_t n = encoder.feed(uint8_t(c), buf);
        out.append(reinterpret_cast<const char*>(buf), n);
    }
    return out;
}

std::string decode(const std::string& bytes) {
    pc::Utf8Decoder decoder;
    std::string keys;
    for (char c : bytes) {
        uint8_t key = 0;
        if (decoder.feed(uint8_t(c), key)) keys += char(key);
    }
    return keys;
}

}  // namespace

TEST(Utf8Encoder, GlyphsBecomeUtf8AndControlsStay) {
    const struct {
        const char* name;
        std::string in, out;
    } cases[] = {
        {"ASCII as it is", "Hello, 1 2 3", "Hello, 1 2 3"},
        {"box corner and bullet", "\xc9\xcd\xbb \xfe",
         "\xe2\x95\x94\xe2\x95\x90\xe2\x95\x97 \xe2\x96\xa0"},
        {"accented letter", "caf\x82", "caf\xc3\xa9"},
        {"no-break space", "\xff", "\xc2\xa0"},
        {"terminal controls", std::string("\0\a\b\t\n\f\r", 7), std::string("\0\a\b\t\n\f\r", 7)},
        // The other control bytes and 7Fh are glyphs on the PC's screen.
        {"smiley, heart, house", "\x01\x03\x7f", "\xe2\x98\xba\xe2\x99\xa5\xe2\x8c\x82"},
        {"colour sequence", "\x1b[0;1;33m\xdb", "\x1b[0;1;33m\xe2\x96\x88"},
        {"cursor sequence with ?", "\x1b[?25l\x1b[12;1H", "\x1b[?25l\x1b[12;1H"},
        {"two-byte sequence",
         "\x1b"
         "7\xb0",
         "\x1b"
         "7\xe2\x96\x91"},
        {"a high byte ends a sequence", "\x1b[1\xb1", "\x1b[1\xe2\x96\x92"},
        {"ESC then a high byte", "\x1b\xb2", "\x1b\xe2\x96\x93"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(encode(c.in), c.out) << c.name;
}

// A screen's run is encoded at once, printable ASCII eight bytes at a time:
// every byte value, at every place in and around those eight, must come
// out as the byte-at-a-time encoder makes it, and nothing past the room
// a run is given may be written.
TEST(Utf8Encoder, ARunIsEncodedAsItsBytesOneByOne) {
    constexpr uint8_t UNTOUCHED = 0xA5;
    std::string text = "plain ASCII text~ that runs on and on, ";
    std::string every;
    for (int b = 0; b < 256; ++b)
        every += text.substr(0, size_t(b % 11)) + char(b);
    every += text + text;
    for (size_t start = 0; start < 9; ++start) {
        for (size_t count : {size_t(0), size_t(1), size_t(7), size_t(8), size_t(9), size_t(23),
                             every.size() - start}) {
            std::string in = every.substr(start, count);
            size_t room = in.size() * pc::CHARSET_OUT_MAX + 1;
            std::vector<uint8_t> out(room + 8, UNTOUCHED);
            size_t made = pc::utf8_encode_run(reinterpret_cast<const uint8_t*>(in.data()),
                                              in.size(), out.data());
            ASSERT_EQ(std::string(reinterpret_cast<const char*>(out.data()), made), encode(in))
                << "from " << start << ", " << count << " bytes";
            for (size_t i = room; i < out.size(); ++i)
                ASSERT_EQ(out[i], UNTOUCHED) << "past the room, from " << start;
        }
    }
}

TEST(Utf8Decoder, CharactersBecomeCp437KeysAndBrokenInputOneKeyAtMost) {
    const struct {
        const char* name;
        std::string in, keys;
    } cases[] = {
        {"ASCII and controls", "1\r\x1b\x18", "1\r\x1b\x18"},
        {"é is 82h", "\xc3\xa9", "\x82"},
        {"a box corner", "\xe2\x95\x94", "\xc9"},
        {"no glyph: one ?", "\xe2\x82\xac", "?"},
        {"four bytes, no glyph", "\xf0\x9f\x98\x80", "?"},
        // An arrow whose CP437 byte is ESC must not act as ESC.
        {"glyph on a control byte", "\xe2\x86\x90", "?"},
        // A sequence cut short is dropped; the byte that cut it is a key.
        {"lone C3h then 1",
         "\xc3"
         "1",
         "1"},
        {"cut in the third byte", "\xe2\x95\r", "\r"},
        {"overlong slash", "\xc0\xaf", "?"},
        {"overlong three bytes", "\xe0\x80\xaf", "?"},
        {"surrogate", "\xed\xa0\x80", "?"},
        {"beyond Unicode", "\xf4\x90\x80\x80", "?"},
        {"stray continuations",
         "\x80\x81\x82"
         "A",
         "?A"},
        {"FFh then continuations",
         "\xff\xbf"
         "B",
         "?B"},
        {"Latin-1 é before Enter", "\xe9\r", "\r"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(decode(c.in), c.keys) << c.name;
}
