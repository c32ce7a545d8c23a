// Telnet's byte rules on the caller's line: IAC doubled on the way out;
// commands, option talk and subnegotiations taken out on the way in.
#pragma once

#include <cstdint>
#include <vector>

namespace pc {

constexpr uint8_t TELNET_IAC = 255;
constexpr uint8_t TELNET_DONT = 254;
constexpr uint8_t TELNET_DO = 253;
constexpr uint8_t TELNET_WONT = 252;
constexpr uint8_t TELNET_WILL = 251;
constexpr uint8_t TELNET_SB = 250;
constexpr uint8_t TELNET_SE = 240;

constexpr uint8_t TELNET_OPTION_BINARY = 0;
constexpr uint8_t TELNET_OPTION_ECHO = 1;
constexpr uint8_t TELNET_OPTION_SGA = 3;

// What the door says first to a caller it accepted: the door echoes, nobody
// sends go-aheads, and bytes are 8 bits both ways (screens are CP437).
constexpr uint8_t TELNET_ACCEPT_NEGOTIATION[] = {
    TELNET_IAC, TELNET_WILL, TELNET_OPTION_ECHO,   TELNET_IAC, TELNET_WILL, TELNET_OPTION_SGA,
    TELNET_IAC, TELNET_DO,   TELNET_OPTION_SGA,    TELNET_IAC, TELNET_WILL, TELNET_OPTION_BINARY,
    TELNET_IAC, TELNET_DO,   TELNET_OPTION_BINARY,
};

// Appends one data byte as it goes on the wire.
void telnet_encode(uint8_t byte, std::vector<uint8_t>& out);

// Turns the bytes from the network into the caller's data bytes, one at a
// time, so that a command split across reads is still recognised.
class TelnetDecoder {
  public:
    // True when this byte completes a data byte for the door (in data).
    bool feed(uint8_t byte, uint8_t& data);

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

    state state_ = state::data;
};

}  // namespace pc
