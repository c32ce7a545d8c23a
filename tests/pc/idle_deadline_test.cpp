// The deadlines a waiting door tells the machine: a prompt's wait sleeps
// to the soonest second its watches said, a pause to its end; every other
// wait keeps the tick.
#include "pc/idle_deadline.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

struct DeadlineCase {
    const char* name;
    std::function<void()> said;
    bool next_tick;
    int32_t second;
    bool pause = false;
    uint32_t pause_end = 0;
};

TEST(IdleDeadline, WhatAWaitSaidIsTakenOnce) {
    const DeadlineCase cases[] = {
        {"nothing said", [] {}, true, 0},
        {"seconds said, not a prompt", [] { pc::idle_wake_at_second(100); }, true, 0},
        {"a prompt with nothing said", [] { pc::idle_deadline_arm(); }, true, 0},
        {"a prompt's soonest second",
         [] {
             pc::idle_wake_at_second(160);
             pc::idle_wake_at_second(100);
             pc::idle_wake_at_second(241);
             pc::idle_deadline_arm();
         },
         false, 100},
        {"a tick asked for wins",
         [] {
             pc::idle_wake_at_second(100);
             pc::idle_wake_next_tick();
             pc::idle_deadline_arm();
         },
         true, 0},
        {"a pause sleeps to its end", [] { pc::idle_wake_at_tick(500); }, false, 0, true, 500},
        {"a pause under a tick asked for",
         [] {
             pc::idle_wake_at_tick(500);
             pc::idle_wake_next_tick();
         },
         true, 0},
        {"forgotten after a hotkey",
         [] {
             pc::idle_wake_at_second(100);
             pc::idle_deadline_forget();
             pc::idle_deadline_arm();
         },
         true, 0},
    };
    for (const DeadlineCase& c : cases) {
        SCOPED_TRACE(c.name);
        c.said();
        pc::IdleDeadline deadline = pc::idle_deadline_take();
        EXPECT_EQ(deadline.next_tick, c.next_tick);
        EXPECT_EQ(deadline.pause, c.pause);
        if (c.pause) {
            EXPECT_EQ(deadline.pause_end, c.pause_end);
        } else if (!c.next_tick) {
            EXPECT_EQ(deadline.second, c.second);
        }
        // Taken: the next wait starts afresh.
        pc::IdleDeadline next = pc::idle_deadline_take();
        EXPECT_TRUE(next.next_tick);
        EXPECT_FALSE(next.pause);
    }
}

}  // namespace
