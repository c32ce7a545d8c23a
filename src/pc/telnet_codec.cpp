// Telnet's byte rules on the caller's line.
#include "pc/telnet_codec.h"

#include <iterator>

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

// The byte after an IAC that is no escaped 255.
void TelnetDecoder::take_command(uint8_t byte, std::vector<uint8_t>& replies) {
    if (byte >= TELNET_WILL) {
        verb_ = byte;
        state_ = state::option;
    } else if (byte == TELNET_SB) {
        sub_size_ = 0;
        state_ = state::sub;
    } else {
        // A two-byte command: NOP, GA, AYT ...; only AYT wants an answer.
        if (byte == TELNET_AYT)
            replies.insert(replies.end(), std::begin(TELNET_AYT_ANSWER),
                           std::end(TELNET_AYT_ANSWER) - 1);
        state_ = state::data;
    }
}

// One byte of a subnegotiation's body; a body longer than any the door
// reads is kept only as far as it fits, and then read as nothing.
void TelnetDecoder::take_sub_byte(uint8_t byte) {
    if (sub_size_ < TELNET_SUB_MAX) sub_[sub_size_] = byte;
    if (sub_size_ <= TELNET_SUB_MAX) ++sub_size_;
}

// IAC SB NAWS width(2) height(2) IAC SE: the height is what paging needs.
void TelnetDecoder::end_sub() {
    if (sub_size_ == 5 && sub_[0] == TELNET_OPTION_NAWS) rows_ = uint16_t(sub_[3] << 8 | sub_[4]);
}

uint16_t TelnetDecoder::caller_rows() const {
    return options_.client_does(TELNET_OPTION_NAWS) ? rows_ : 0;
}

bool TelnetDecoder::feed(uint8_t byte, uint8_t& data, std::vector<uint8_t>& replies) {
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
            take_command(byte, replies);
            return false;
        case state::option:
            options_.receive(verb_, byte, replies);
            state_ = state::data;
            return false;
        case state::sub:
            if (byte == TELNET_IAC)
                state_ = state::sub_command;
            else
                take_sub_byte(byte);
            return false;
        case state::sub_command:
            // IAC SE ends it; IAC IAC is an escaped 255 inside it; anything
            // else is a broken subnegotiation, read on until its end.
            if (byte == TELNET_SE) {
                end_sub();
                state_ = state::data;
                return false;
            }
            if (byte == TELNET_IAC)
                take_sub_byte(byte);
            else
                sub_size_ = TELNET_SUB_MAX + 1;
            state_ = state::sub;
            return false;
    }
    return false;
}

}  // namespace pc
