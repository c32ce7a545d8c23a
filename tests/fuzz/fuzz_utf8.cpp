// The caller's UTF-8 decoder on any bytes, and against the encoder of the
// door's output. Invariants: a byte completes at most one key, so a broken
// or overlong sequence never becomes several keys; what the encoder makes
// of a printable CP437 byte decodes to that byte.
#include <cstdint>
#include <cstdlib>

#include "pc/utf8_decoder.h"
#include "pc/utf8_encoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    pc::Utf8Decoder decoder;
    size_t keys = 0;
    for (size_t i = 0; i < size; ++i) {
        uint8_t key;
        if (decoder.feed(data[i], key)) ++keys;
    }
    if (keys > size) std::abort();

    for (size_t i = 0; i < size; ++i) {
        if (data[i] < 0x20 || data[i] == 0x7F) continue;
        pc::Utf8Encoder encoder;
        uint8_t out[pc::CHARSET_OUT_MAX];
        size_t n = encoder.feed(data[i], out);
        pc::Utf8Decoder back;
        uint8_t key = 0;
        int got = 0;
        for (size_t j = 0; j < n; ++j)
            if (back.feed(out[j], key)) ++got;
        if (got != 1 || key != data[i]) std::abort();
    }
    return 0;
}
