// The caller's UTF-8 typing as the door's CP437 keys: a character with a
// CP437 glyph becomes that byte, any other character one '?'. ASCII passes
// as it is. A sequence cut short by another byte is dropped and that byte
// is taken on its own; a malformed or overlong sequence, or a run of stray
// continuation bytes, is one '?'. So no broken input ever reaches a prompt
// as several keys.
#pragma once

#include <cstdint>

namespace pc {

constexpr uint8_t UTF8_UNKNOWN_KEY = '?';

class Utf8Decoder {
  public:
    // True when this byte completes a key for the door (in key).
    bool feed(uint8_t byte, uint8_t& key);

  private:
    bool start(uint8_t byte, uint8_t& key);
    bool finish(uint8_t& key);

    char32_t code_point_ = 0;
    uint8_t needed_ = 0;         // continuation bytes still to come
    bool malformed_ = false;     // the sequence ends as one '?'
    bool in_strays_ = false;     // inside a run of stray continuation bytes
    uint8_t second_low_ = 0x80;  // the range the second byte must lie in
    uint8_t second_high_ = 0xBF;
    bool first_continuation_ = false;
};

}  // namespace pc
