// The filtering line: a Line in front of the device that runs the UTF-8
// encoder on every byte put and the decoder on every byte received. The
// receiver is a plain function, so the one instance is static.
#include "pc/charset_line.h"

#include "pc/charset_filter.h"
#include "pc/utf8_decoder.h"

namespace pc {

namespace {

charset chosen_charset = charset::cp437;

class CharsetLine : public Line {
  public:
    void attach(Line* device) {
        device_ = device;
        encoder_ = Utf8Encoder{};
        decoder_ = Utf8Decoder{};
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
        uint8_t out[CHARSET_OUT_MAX];
        device_->put_run(out, encoder_.feed(byte, out));
    }
    // The device is asked, not this line, so the byte costs no more calls
    // than the device's own rules do.
    line_send send(uint8_t byte) override {
        if (!device_->carrier()) return line_send::no_carrier;
        if (!device_->clear_to_send()) return line_send::not_clear;
        put(byte);
        return line_send::sent;
    }
    void flush() override { device_->flush(); }
    void close() override { device_->close(); }

  private:
    // Called on the device's receive side only, so the decoder is its alone.
    static void receive(uint8_t byte);

    Line* device_ = nullptr;
    line_receiver receiver_ = nullptr;
    Utf8Encoder encoder_;
    Utf8Decoder decoder_;
};

CharsetLine utf8_line;

void CharsetLine::receive(uint8_t byte) {
    uint8_t key = 0;
    if (utf8_line.decoder_.feed(byte, key) && utf8_line.receiver_) utf8_line.receiver_(key);
}

}  // namespace

void charset_set(charset chosen) {
    chosen_charset = chosen;
}

charset charset_chosen() {
    return chosen_charset;
}

Line* charset_line_wrap(Line* device) {
    if (device == nullptr || chosen_charset == charset::cp437) return device;
    utf8_line.attach(device);
    return &utf8_line;
}

}  // namespace pc
