// Telnet's byte rules on the caller's line.
#include "pc/telnet_codec.h"

namespace pc {

void telnet_encode(uint8_t byte, std::vector<uint8_t>& out) {
    out.push_back(byte);
    if (byte == TELNET_IAC) out.push_back(TELNET_IAC);
}

// A plain byte in the data stream. Enter arrives as CR LF or CR NUL from
// telnet clients; the door expects the CR alone, as a modem caller sends it.
bool TelnetDecoder::take_data(uint8_t byte, uint8_t& data) {
    if (byte == TELNET_IAC) {
        state_ = state::command;
        return false;
    }
    state_ = byte == '\r' ? state::after_cr : state::data;
    data = byte;
    return true;
}

bool TelnetDecoder::feed(uint8_t byte, uint8_t& data) {
    switch (state_) {
        case state::data:
            return take_data(byte, data);
        case state::after_cr:
            if (byte == '\n' || byte == 0) {
                state_ = state::data;
                return false;
            }
            return take_data(byte, data);
        case state::command:
            if (byte == TELNET_IAC) {
                state_ = state::data;
                data = byte;
                return true;
            }
            if (byte >= TELNET_WILL) {
                state_ = state::option;
            } else if (byte == TELNET_SB) {
                state_ = state::sub;
            } else {
                state_ = state::data;  // a two-byte command: NOP, GA, AYT ...
            }
            return false;
        case state::option:
            state_ = state::data;
            return false;
        case state::sub:
            if (byte == TELNET_IAC) state_ = state::sub_command;
            return false;
        case state::sub_command:
            // IAC SE ends it; IAC IAC is an escaped 255 inside it; anything
            // else is a broken subnegotiation, read on until its end.
            state_ = byte == TELNET_SE ? state::data : state::sub;
            return false;
    }
    return false;
}

}  // namespace pc
