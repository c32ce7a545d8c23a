// Telnet option negotiation on the caller's line.
#include "pc/telnet_options.h"

#include "pc/telnet_protocol.h"

namespace pc {

namespace {

// What the door does itself, and what it lets the client do.
bool door_uses(uint8_t option) {
    return option == TELNET_OPTION_ECHO || option == TELNET_OPTION_SGA ||
           option == TELNET_OPTION_BINARY;
}

bool client_may(uint8_t option) {
    return option == TELNET_OPTION_SGA || option == TELNET_OPTION_BINARY ||
           option == TELNET_OPTION_NAWS;
}

void say(uint8_t verb, uint8_t option, std::vector<uint8_t>& out) {
    out.insert(out.end(), {TELNET_IAC, verb, option});
}

}  // namespace

void TelnetOptions::open(std::vector<uint8_t>& out) {
    for (uint8_t option : {TELNET_OPTION_ECHO, TELNET_OPTION_SGA, TELNET_OPTION_BINARY}) {
        if (us_[option] == state::no) {
            us_[option] = state::want_yes;
            say(TELNET_WILL, option, out);
        }
        if (client_may(option) && him_[option] == state::no) {
            him_[option] = state::want_yes;
            say(TELNET_DO, option, out);
        }
    }
    // The caller's window size, so that a page can fit his screen.
    if (him_[TELNET_OPTION_NAWS] == state::no) {
        him_[TELNET_OPTION_NAWS] = state::want_yes;
        say(TELNET_DO, TELNET_OPTION_NAWS, out);
    }
}

// The other side wants the option on: agreed or refused when it was off,
// taken as the answer when the door had asked, nothing when it is on.
void TelnetOptions::enable_asked(state& side, bool agreed, uint8_t agree, uint8_t refuse,
                                 uint8_t option, std::vector<uint8_t>& out) {
    switch (side) {
        case state::no:
            if (agreed) side = state::yes;
            say(agreed ? agree : refuse, option, out);
            break;
        case state::want_yes:
            side = state::yes;
            break;
        case state::want_no:  // an answer against the door's own refusal
            side = state::no;
            break;
        case state::yes:
            break;
    }
}

// The other side wants the option off, which must always be agreed.
void TelnetOptions::disable_asked(state& side, uint8_t confirm, uint8_t option,
                                  std::vector<uint8_t>& out) {
    if (side == state::yes) say(confirm, option, out);
    side = state::no;
}

void TelnetOptions::receive(uint8_t verb, uint8_t option, std::vector<uint8_t>& out) {
    switch (verb) {
        case TELNET_WILL:
            enable_asked(him_[option], client_may(option), TELNET_DO, TELNET_DONT, option, out);
            break;
        case TELNET_WONT:
            disable_asked(him_[option], TELNET_DONT, option, out);
            break;
        case TELNET_DO:
            enable_asked(us_[option], door_uses(option), TELNET_WILL, TELNET_WONT, option, out);
            break;
        case TELNET_DONT:
            disable_asked(us_[option], TELNET_WONT, option, out);
            break;
        default:
            break;
    }
}

}  // namespace pc
