// What the layers above watch while the door takes input: the status
// clock, the caller's time limit and the caller's silence. The key poll
// and the prompts call these at the points where the door checks them;
// the sysop console installs what they do. Until then they do nothing.
#pragma once

struct InputWatch {
    // Before every key poll and every screen: the status bar's clock.
    void (*clock)() = nullptr;
    // Before every key poll: the time left.
    void (*time_left)() = nullptr;
    // Each pass of a prompt's wait: a caller silent too long.
    void (*silence)() = nullptr;
};

void input_watch_install(const InputWatch& watch);
void input_watch_reset();

void watch_clock();
void watch_time_left();
void watch_silence();
