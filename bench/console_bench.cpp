// Micro-benchmarks of the console and screen path: the bytes of a screen
// file through the ANSI console into the Screen, with and without the
// status bar's guard in the chain, and the scroll every line end makes.
// Run by `make bench`; never part of the tests.
#include <benchmark/benchmark.h>

#include <string>

#include "pc/ansi_console.h"
#include "pc/screen.h"
#include "pc/video.h"
#include "sysop/video_guard.h"

namespace {

// Lines as BBS art has them: colours, CP437 blocks and frames, a tab, a
// saved and restored cursor, a line erase.
std::string bench_screen_text() {
    std::string text;
    for (int n = 0; n < 200; ++n) {
        switch (n % 4) {
            case 0:
                text += "\x1b[0m\xc9" + std::string(77, '\xcd') + "\xbb\r\n";
                break;
            case 1:
                text += "\x1b[1;33;44m\tthe quick brown fox \xb0\xb1\xb2\xdb\x1b[K\r\n";
                break;
            case 2:
                text += "\x1b[s\x1b[5Cjumps over\x1b[u\x1b[0;36m\r\n";
                break;
            default:
                text +=
                    "\x1b[1;31mthe quick brown fox jumps over the lazy dog, "
                    "the quick brown fox jumps over\r\n";
        }
    }
    return text;
}

void bench_console(benchmark::State& state, bool guarded) {
    std::string text = bench_screen_text();
    pc::screen().clear();
    pc::console_reset();
    if (guarded) guard_install();
    for (auto _ : state) {
        pc::console_write(text);
        benchmark::DoNotOptimize(pc::screen().cells[0][0]);
    }
    if (guarded) guard_remove();
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void BM_console_screen_file(benchmark::State& state) {
    bench_console(state, false);
}
BENCHMARK(BM_console_screen_file);

void BM_console_screen_file_guarded(benchmark::State& state) {
    bench_console(state, true);
}
BENCHMARK(BM_console_screen_file_guarded);

// Printable bytes only, one byte at a time and as one run.
void BM_console_printable_bytes(benchmark::State& state) {
    std::string text(4000, 'x');
    pc::screen().clear();
    pc::console_reset();
    guard_install();
    for (auto _ : state)
        for (char c : text)
            pc::console_putc(uint8_t(c));
    guard_remove();
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_console_printable_bytes);

void BM_console_printable_run(benchmark::State& state) {
    std::string text(4000, 'x');
    pc::screen().clear();
    pc::console_reset();
    guard_install();
    for (auto _ : state)
        pc::console_write(text);
    guard_remove();
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_console_printable_run);

// The scroll of the text area a line end on its last row makes.
void BM_video_scroll_text_area(benchmark::State& state) {
    pc::screen().clear();
    for (auto _ : state) {
        pc::video_scroll_up(1, pc::ATTR_NORMAL, 0, 0, 22, pc::SCREEN_LAST_COL);
        benchmark::DoNotOptimize(pc::screen().cells[0][0]);
    }
}
BENCHMARK(BM_video_scroll_text_area);

}  // namespace
