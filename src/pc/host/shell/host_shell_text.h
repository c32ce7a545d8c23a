// What the sysop's shell writes, as the bytes the PC console shows: text in
// the sysop's locale (UTF-8) becomes code page 437, while bytes that are
// not UTF-8 and everything sent in the alternate character set are CP437
// already and pass as they are.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pc::host {

class ShellText {
  public:
    // Appends to out what the bytes stand for; a sequence cut off at the
    // end is kept for the next call.
    void feed(std::string_view bytes, std::string& out);
    // A sequence still waiting for its rest, e.g. the shell's output ended
    // or paused there.
    bool pending() const { return pending_size_ > 0; }
    // Gives up waiting: the kept bytes go out as they came.
    void flush(std::string& out);

  private:
    enum class mode { text, escape, csi };

    void feed_byte(uint8_t byte, std::string& out);
    void text_byte(uint8_t byte, std::string& out);
    void sequence_byte(uint8_t byte, std::string& out);
    void utf8_start(uint8_t byte, std::string& out);
    void utf8_continue(uint8_t byte, std::string& out);
    void sgr_parameter_end();

    mode mode_ = mode::text;
    // SGR 12 selects the PC's alternate set, SGR 10 or a reset leaves it.
    bool alternate_ = false;
    bool csi_private_ = false;
    // The parameter being read, and the set the sequence selects so far:
    // only an SGR that ends in 'm' makes it count.
    int sgr_value_ = 0;
    bool sgr_alternate_ = false;

    uint8_t pending_[4] = {};
    int pending_size_ = 0;
    int pending_needed_ = 0;
    char32_t code_point_ = 0;
};

}  // namespace pc::host
