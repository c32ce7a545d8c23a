// Telnet option negotiation on the caller's line, by RFC 1143's rules: the
// door asks for the options it uses once, at the start; the client's
// requests are each answered (agreed for an option the door uses, refused
// for any other) unless they only confirm what is already so, so that no
// two sides can talk each other into a loop.
#pragma once

#include <cstdint>
#include <vector>

namespace pc {

class TelnetOptions {
  public:
    // The door's opening requests, appended to out: it echoes, nobody sends
    // go-aheads, bytes are 8 bits both ways (screens are CP437), and the
    // client tells its window size.
    void open(std::vector<uint8_t>& out);
    // The client said verb (WILL, WONT, DO or DONT) option; appends the
    // answer due, if any.
    void receive(uint8_t verb, uint8_t option, std::vector<uint8_t>& out);
    // Whether the option is in force on the door's side (us) or the client's.
    bool door_does(uint8_t option) const { return us_[option] == state::yes; }
    bool client_does(uint8_t option) const { return him_[option] == state::yes; }
    // The door asked for the option on its side and the client said no.
    bool door_refused(uint8_t option) const { return us_[option] == state::no; }

  private:
    enum class state : uint8_t { no, yes, want_no, want_yes };

    static void enable_asked(state& side, bool agreed, uint8_t agree, uint8_t refuse,
                             uint8_t option, std::vector<uint8_t>& out);
    static void disable_asked(state& side, uint8_t confirm, uint8_t option,
                              std::vector<uint8_t>& out);

    state us_[256] = {};
    state him_[256] = {};
};

}  // namespace pc
