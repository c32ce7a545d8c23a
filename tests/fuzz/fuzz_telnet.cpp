// The telnet decoder on any bytes, and against the encoder. Invariants: a
// decoded stream is never longer than what came in, and the answers to the
// client's requests stay in proportion to them (no negotiation loop can
// grow them); data encoded and then decoded comes back as it was sent, but
// for the LF or NUL that telnet folds into a CR before it.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "pc/telnet_codec.h"

namespace {

// An answer is three bytes for a two- or three-byte request, or a short
// text for "are you there".
constexpr size_t REPLY_BYTES_PER_BYTE = 5;

std::vector<uint8_t> decoded(const std::vector<uint8_t>& wire) {
    pc::TelnetDecoder decoder;
    std::vector<uint8_t> out;
    std::vector<uint8_t> replies;
    for (uint8_t byte : wire) {
        uint8_t data;
        if (decoder.feed(byte, data, replies)) out.push_back(data);
    }
    if (replies.size() > REPLY_BYTES_PER_BYTE * wire.size()) std::abort();
    return out;
}

std::vector<uint8_t> folded(const uint8_t* data, size_t size) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i < size; ++i) {
        bool after_cr = !out.empty() && out.back() == '\r' && i > 0 && data[i - 1] == '\r';
        if (after_cr && (data[i] == '\n' || data[i] == 0)) continue;
        out.push_back(data[i]);
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> raw(data, data + size);
    if (decoded(raw).size() > size) std::abort();

    std::vector<uint8_t> wire;
    for (size_t i = 0; i < size; ++i)
        pc::telnet_encode(data[i], wire);
    if (decoded(wire) != folded(data, size)) std::abort();
    return 0;
}
