// Telnet's byte rules on the caller's line: IAC doubled on the way out;
// commands, option talk and subnegotiations taken out on the way in, with
// the answers they are due.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "pc/telnet_options.h"
#include "pc/telnet_protocol.h"

namespace pc {

// The longest subnegotiation kept to be read: NAWS has 5 bytes, each of
// the size's 255s doubled at most.
constexpr size_t TELNET_SUB_MAX = 16;

// The answer to "are you there": short, and visible on any terminal.
constexpr char TELNET_AYT_ANSWER[] = "\r\n[Yes]\r\n";

// Appends one data byte as it goes on the wire.
void telnet_encode(uint8_t byte, std::vector<uint8_t>& out);

// Turns the bytes from the network into the caller's data bytes, one at a
// time, so that a command split across reads is still recognised.
class TelnetDecoder {
  public:
    // The door's opening negotiation, appended to out.
    void open(std::vector<uint8_t>& out) { options_.open(out); }
    // True when this byte completes a data byte for the door (in data).
    // What the client must be told back is appended to replies.
    bool feed(uint8_t byte, uint8_t& data, std::vector<uint8_t>& replies);
    const TelnetOptions& options() const { return options_; }
    // The rows of the caller's window as the client last told them; 0 when
    // it has not, or has taken the option back.
    uint16_t caller_rows() const;

  private:
    enum class state : uint8_t {
        data,        // ordinary bytes
        after_cr,    // a CR was passed on; a LF or NUL behind it is dropped
        command,     // after IAC
        option,      // after IAC WILL, WONT, DO or DONT: the option byte
        sub,         // inside IAC SB ... IAC SE
        sub_command  // an IAC inside a subnegotiation
    };
    bool take_data(uint8_t byte, uint8_t& data);
    void take_command(uint8_t byte, std::vector<uint8_t>& replies);
    void take_sub_byte(uint8_t byte);
    void end_sub();

    state state_ = state::data;
    uint8_t verb_ = 0;  // WILL, WONT, DO or DONT while its option is awaited
    TelnetOptions options_;
    uint8_t sub_[TELNET_SUB_MAX] = {};
    size_t sub_size_ = 0;
    uint16_t rows_ = 0;
};

}  // namespace pc
