// UTF-8 to CP437 keys, one byte at a time.
#include "pc/utf8_decoder.h"

#include "pc/cp437.h"

namespace pc {

namespace {

bool utf8_continuation(uint8_t byte) {
    return (byte & 0xC0) == 0x80;
}

}  // namespace

bool Utf8Decoder::feed(uint8_t byte, uint8_t& key) {
    if (needed_ > 0) {
        if (utf8_continuation(byte)) {
            bool in_range = !first_continuation_ || (byte >= second_low_ && byte <= second_high_);
            if (!in_range) malformed_ = true;
            first_continuation_ = false;
            code_point_ = (code_point_ << 6) | (byte & 0x3F);
            if (--needed_ == 0) return finish(key);
            return false;
        }
        // Cut short: the sequence is dropped, this byte stands on its own.
        needed_ = 0;
    }
    if (utf8_continuation(byte)) {
        if (in_strays_) return false;
        in_strays_ = true;
        key = UTF8_UNKNOWN_KEY;
        return true;
    }
    in_strays_ = false;
    return start(byte, key);
}

bool Utf8Decoder::start(uint8_t byte, uint8_t& key) {
    if (byte < 0x80) {
        key = byte;
        return true;
    }
    malformed_ = false;
    first_continuation_ = true;
    second_low_ = 0x80;
    second_high_ = 0xBF;
    if (byte < 0xE0) {
        // C0h and C1h could only start an overlong form of ASCII.
        malformed_ = byte < 0xC2;
        needed_ = 1;
        code_point_ = byte & 0x1F;
    } else if (byte < 0xF0) {
        needed_ = 2;
        code_point_ = byte & 0x0F;
        if (byte == 0xE0) second_low_ = 0xA0;   // overlong below 800h
        if (byte == 0xED) second_high_ = 0x9F;  // the surrogates
    } else if (byte < 0xF5) {
        needed_ = 3;
        code_point_ = byte & 0x07;
        if (byte == 0xF0) second_low_ = 0x90;   // overlong below 10000h
        if (byte == 0xF4) second_high_ = 0x8F;  // beyond 10FFFFh
    } else {
        // F5h-FFh start nothing UTF-8 has; what follows is strays.
        in_strays_ = true;
        key = UTF8_UNKNOWN_KEY;
        return true;
    }
    return false;
}

bool Utf8Decoder::finish(uint8_t& key) {
    key = UTF8_UNKNOWN_KEY;
    if (malformed_) return true;
    // A glyph that CP437 puts on a control byte (an arrow on ESC) would act
    // as that control key: it counts as a character without a glyph.
    uint8_t byte = 0;
    if (cp437_from_unicode(code_point_, byte) && byte >= 0x80) key = byte;
    return true;
}

}  // namespace pc
