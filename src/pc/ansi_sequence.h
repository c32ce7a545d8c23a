// The one rule for where an ANSI control sequence ends, shared by every
// reader of console bytes: the console itself, the shell's text relay and
// the status bar's column count. After ESC, "[" opens a control sequence
// and any other byte but ESC ends a two-byte one; inside a control
// sequence a byte from 0x40 to 0x7E ends it, and a control or 8-bit byte
// breaks it off and is read again as text.
#pragma once

#include <cstdint>

#include "pc/ascii.h"

namespace pc {

enum class escape_byte : uint8_t { opens_csi, escape_again, ends };

enum class csi_byte : uint8_t {
    digit,
    separator,       // ;
    private_marker,  // ? < = >
    intermediate,    // 0x20-0x2F and ':' (sub-parameters)
    final_byte,      // 0x40-0x7E
    breaks_off,      // anything else: the sequence is over, the byte is text
};

constexpr escape_byte escape_byte_kind(uint8_t byte) {
    if (byte == '[') return escape_byte::opens_csi;
    if (byte == ASCII_ESC) return escape_byte::escape_again;
    return escape_byte::ends;
}

constexpr csi_byte csi_byte_kind(uint8_t byte) {
    if (byte >= '0' && byte <= '9') return csi_byte::digit;
    if (byte == ';') return csi_byte::separator;
    if (byte >= 0x3C && byte <= 0x3F) return csi_byte::private_marker;
    if (byte == ':' || (byte >= 0x20 && byte <= 0x2F)) return csi_byte::intermediate;
    if (byte >= 0x40 && byte <= 0x7E) return csi_byte::final_byte;
    return csi_byte::breaks_off;
}

// Follows a byte stream and says which bytes belong to a sequence.
class SequenceScan {
  public:
    // True when the byte is part of a sequence (its ESC included).
    bool in_sequence(uint8_t byte) {
        switch (state_) {
            case state::text:
                if (byte != ASCII_ESC) return false;
                state_ = state::escape;
                return true;
            case state::escape:
                if (escape_byte_kind(byte) == escape_byte::opens_csi) state_ = state::csi;
                if (escape_byte_kind(byte) == escape_byte::ends) state_ = state::text;
                return true;
            case state::csi:
                switch (csi_byte_kind(byte)) {
                    case csi_byte::final_byte:
                        state_ = state::text;
                        return true;
                    case csi_byte::breaks_off:
                        state_ = state::text;
                        return in_sequence(byte);
                    default:
                        return true;
                }
        }
        return false;
    }

  private:
    enum class state : uint8_t { text, escape, csi };
    state state_ = state::text;
};

}  // namespace pc
