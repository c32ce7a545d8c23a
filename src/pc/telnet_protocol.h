// Telnet's command and option bytes (RFC 854, 855 and the options' own), as
// the codec and the option negotiation both speak them.
#pragma once

#include <cstdint>

namespace pc {

constexpr uint8_t TELNET_IAC = 255;
constexpr uint8_t TELNET_DONT = 254;
constexpr uint8_t TELNET_DO = 253;
constexpr uint8_t TELNET_WONT = 252;
constexpr uint8_t TELNET_WILL = 251;
constexpr uint8_t TELNET_SB = 250;
constexpr uint8_t TELNET_AYT = 246;
constexpr uint8_t TELNET_SE = 240;

constexpr uint8_t TELNET_OPTION_BINARY = 0;
constexpr uint8_t TELNET_OPTION_ECHO = 1;
constexpr uint8_t TELNET_OPTION_SGA = 3;
// The client tells its window size (RFC 1073).
constexpr uint8_t TELNET_OPTION_NAWS = 31;

}  // namespace pc
