// What a UTF-8 caller's encoding costs a byte of a screen: the glyphs of
// BBS art (frames, blocks, text) made one byte at a time and as runs, as
// the filtering line makes them. Run by `make bench`; never part of the
// tests.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "pc/utf8_encoder.h"

namespace {

constexpr size_t PIECE = 256;

std::string utf8_bench_text() {
    std::string text;
    for (int n = 0; n < 200; ++n) {
        if (n % 4 == 0)
            text += "\x1b[0m\xc9" + std::string(77, '\xcd') + "\xbb\r\n";
        else
            text += "\x1b[1;33;44mthe quick brown fox \xb0\xb1\xb2\xdb jumps over the lazy dog\r\n";
    }
    return text;
}

void BM_utf8_encode_bytes(benchmark::State& state) {
    std::string text = utf8_bench_text();
    std::vector<uint8_t> out(text.size() * pc::CHARSET_OUT_MAX);
    pc::Utf8Encoder encoder;
    for (auto _ : state) {
        size_t at = 0;
        for (char c : text)
            at += encoder.feed(uint8_t(c), out.data() + at);
        benchmark::DoNotOptimize(out.data());
        benchmark::DoNotOptimize(at);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_utf8_encode_bytes);

void BM_utf8_encode_runs(benchmark::State& state) {
    std::string text = utf8_bench_text();
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    uint8_t out[PIECE * pc::CHARSET_OUT_MAX + 1];
    for (auto _ : state) {
        for (size_t at = 0; at < text.size(); at += PIECE) {
            size_t count = std::min(PIECE, text.size() - at);
            benchmark::DoNotOptimize(pc::utf8_encode_run(bytes + at, count, out));
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_utf8_encode_runs);

}  // namespace
