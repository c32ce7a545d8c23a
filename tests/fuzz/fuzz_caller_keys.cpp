// The caller's key decoder on any bytes at any pace. The first byte sets
// the gap between bytes (0 to 255 ms). Invariants: a byte completes at most
// two keys (an Escape and the byte after it); every key is a byte other
// than NUL or DEL, or one whole sequence; and once the wait after the last
// byte is over nothing is left waiting, so no input holds the decoder.
#include <cstdint>
#include <cstdlib>

#include "term/caller_keys.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const int64_t gap = data[0];
    CallerKeyDecoder decoder;
    int64_t now = 0;
    auto take_keys = [&decoder]() {
        int taken = 0;
        while (decoder.key_ready()) {
            int16_t key = decoder.next();
            bool byte_key = key > 0 && key <= 0xFF && key != 0x7F;
            if (!byte_key && key != KEY_CALLER_SEQUENCE) std::abort();
            ++taken;
        }
        return taken;
    };
    for (size_t i = 1; i < size; ++i) {
        if (data[i] == 0) continue;  // the door never feeds NUL
        decoder.expire(now);
        take_keys();
        decoder.feed(data[i], now);
        if (take_keys() > 2) std::abort();
        now += gap;
    }
    decoder.expire(now + CALLER_SEQUENCE_WAIT_MS);
    take_keys();
    if (decoder.waiting()) std::abort();
    return 0;
}
