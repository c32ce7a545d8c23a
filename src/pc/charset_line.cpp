// The filtering line: a Line in front of the device that runs the UTF-8
// encoder on every byte put and the decoder on every byte received. The
// receiver is a plain function, so the one instance is static. With the
// automatic choice it passes bytes as they are until the probe settles
// it, and holds the caller's bytes back while the probe is under way.
#include "pc/charset_line.h"

#include <mutex>
#include <string>

#include "pc/utf8_decoder.h"
#include "pc/utf8_encoder.h"

namespace pc {

namespace {

charset chosen_charset = charset::cp437;
// What the probe settled an automatic choice on.
charset settled_charset = charset::cp437;

// Bytes held back during the probe: far more than anyone types in a
// second; past it the oldest go, as the receive ring drops its oldest.
constexpr size_t PROBE_HELD_MAX = 4096;
// The longest report looked for: ESC [ 9999 ; 9999 R.
constexpr size_t REPORT_LONGEST = 12;
static_assert(CHARSET_OUT_MAX <= LINE_ENCODED_MOST, "a glyph fits a line's unit");

// The column of a cursor position report ending text, or 0.
int report_column(const std::string& text, size_t& report_start) {
    if (text.empty() || text.back() != 'R') return 0;
    size_t from = text.size() > REPORT_LONGEST ? text.size() - REPORT_LONGEST : 0;
    size_t esc = text.rfind('\x1b');
    if (esc == std::string::npos || esc < from || esc + 1 >= text.size() || text[esc + 1] != '[')
        return 0;
    int row = 0, column = 0, digits_row = 0, digits_column = 0;
    bool in_column = false;
    for (size_t i = esc + 2; i + 1 < text.size(); ++i) {
        char c = text[i];
        if (c == ';' && !in_column) {
            in_column = true;
        } else if (c >= '0' && c <= '9') {
            int& n = in_column ? column : row;
            n = n * 10 + (c - '0');
            ++(in_column ? digits_column : digits_row);
        } else {
            return 0;
        }
    }
    if (!in_column || digits_row == 0 || digits_column == 0) return 0;
    report_start = esc;
    return column;
}

class CharsetLine : public Line {
  public:
    void attach(Line* device, bool automatic) {
        device_ = device;
        encoder_ = Utf8Encoder{};
        decoder_ = Utf8Decoder{};
        utf8_out_ = !automatic;
        std::lock_guard<std::mutex> lock(mutex_);
        utf8_in_ = !automatic;
        probing_ = false;
        held_.clear();
        column_ = 0;
    }

    void start(line_receiver receiver) override {
        receiver_ = receiver;
        device_->start(&CharsetLine::receive);
    }
    bool set_speed(unsigned bits_per_second) override {
        return device_->set_speed(bits_per_second);
    }
    bool carrier() override { return device_->carrier(); }
    // One byte of the door's may be three on the line: the device's buffer
    // sends itself when full, so the device's answer holds for all three.
    bool clear_to_send() override { return device_->clear_to_send(); }
    bool caller_echoes() override { return device_->caller_echoes(); }
    uint16_t caller_rows() override { return device_->caller_rows(); }
    void put(uint8_t byte) override {
        if (!utf8_out_) {
            device_->put(byte);
            return;
        }
        uint8_t out[CHARSET_OUT_MAX];
        device_->put_run(out, encoder_.feed(byte, out));
    }
    // The device is asked, not this line, so the byte costs no more calls
    // than the device's own rules do; the glyph's bytes go to it as one
    // run of a screen's, once it has said there is room.
    line_send send(uint8_t byte) override {
        if (!utf8_out_) return device_->send(byte);
        // Room is asked before the glyph is made: a byte refused comes
        // again, the slow way.
        if (!device_->carrier()) return line_send::no_carrier;
        if (!device_->clear_to_send()) return line_send::not_clear;
        uint8_t out[CHARSET_OUT_MAX];
        size_t count = encoder_.feed(byte, out);
        if (device_->send_run(out, count) == line_send::no_carrier) return line_send::no_carrier;
        return line_send::sent;
    }
    // A screen's run: the device makes its glyphs as it queues them, a
    // glyph a unit, so that each goes whole as send hands it on.
    size_t send_screen(const uint8_t* bytes, size_t units, line_send& result) override {
        if (!utf8_out_) return device_->send_screen(bytes, units, result);
        return device_->send_screen_encoded(bytes, units, &utf8_encode_run, result);
    }
    void flush() override { device_->flush(); }
    size_t held() override { return device_->held(); }
    void wait_taken() override { device_->wait_taken(); }
    void purge() override { device_->purge(); }
    void keep_queued() override { device_->keep_queued(); }
    void close() override { device_->close(); }

    void probe_begin() {
        std::lock_guard<std::mutex> lock(mutex_);
        probing_ = true;
        held_.clear();
        column_ = 0;
    }
    int probe_column() {
        std::lock_guard<std::mutex> lock(mutex_);
        return column_;
    }
    void probe_settle(bool utf8) {
        utf8_out_ = utf8;
        std::lock_guard<std::mutex> lock(mutex_);
        utf8_in_ = utf8;
        probing_ = false;
        for (char c : held_)
            deliver(uint8_t(c));
        held_.clear();
    }

  private:
    // Called on the device's receive side only (and by the settling under
    // the same lock), so the decoder is its alone.
    static void receive(uint8_t byte);
    void take(uint8_t byte) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!probing_) {
            deliver(byte);
            return;
        }
        if (held_.size() >= PROBE_HELD_MAX) held_.erase(0, 1);
        held_.push_back(char(byte));
        size_t start = 0;
        int column = column_ == 0 ? report_column(held_, start) : 0;
        if (column > 0) {
            column_ = column;
            held_.erase(start);
        }
    }
    void deliver(uint8_t byte) {
        if (!receiver_) return;
        if (!utf8_in_) {
            receiver_(byte);
            return;
        }
        uint8_t key = 0;
        if (decoder_.feed(byte, key)) receiver_(key);
    }

    Line* device_ = nullptr;
    line_receiver receiver_ = nullptr;
    Utf8Encoder encoder_;
    Utf8Decoder decoder_;
    bool utf8_out_ = true;  // the door's thread alone
    std::mutex mutex_;      // the rest: both sides
    bool utf8_in_ = true;
    bool probing_ = false;
    std::string held_;
    int column_ = 0;
};

CharsetLine utf8_line;

void CharsetLine::receive(uint8_t byte) {
    utf8_line.take(byte);
}

}  // namespace

void charset_set(charset chosen) {
    chosen_charset = chosen;
    settled_charset = charset::cp437;
}

charset charset_chosen() {
    return chosen_charset == charset::automatic ? settled_charset : chosen_charset;
}

bool charset_automatic() {
    return chosen_charset == charset::automatic;
}

Line* charset_line_wrap(Line* device) {
    if (device == nullptr || chosen_charset == charset::cp437) return device;
    utf8_line.attach(device, chosen_charset == charset::automatic);
    return &utf8_line;
}

void charset_probe_begin() {
    if (chosen_charset == charset::automatic) utf8_line.probe_begin();
}

int charset_probe_column() {
    return chosen_charset == charset::automatic ? utf8_line.probe_column() : 0;
}

void charset_probe_settle(charset chosen) {
    if (chosen_charset != charset::automatic) return;
    utf8_line.probe_settle(chosen == charset::utf8);
    settled_charset = chosen;
}

}  // namespace pc
