// The installed watches, called where the door takes input.
#include "term/input_watch.h"

namespace {

InputWatch installed;

void run(void (*check)()) {
    if (check) check();
}

}  // namespace

void input_watch_install(const InputWatch& watch) {
    installed = watch;
}

void input_watch_reset() {
    installed = InputWatch{};
}

void watch_clock() {
    run(installed.clock);
}

void watch_time_left() {
    run(installed.time_left);
}

void watch_silence() {
    run(installed.silence);
}
