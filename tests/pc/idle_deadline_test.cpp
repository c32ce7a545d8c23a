// The deadlines a waiting door tells the machine: a prompt's wait sleeps
// to the soonest second its watches said; every other wait keeps the tick.
#include "pc/idle_deadline.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

struct DeadlineCase {
    const char* name;
    std::function<void()> said;
    bool next_tick;
    int32_t second;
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
        if (!c.next_tick) {
            EXPECT_EQ(deadline.second, c.second);
        }
        // Taken: the next wait starts afresh.
        EXPECT_TRUE(pc::idle_deadline_take().next_tick);
    }
}

}  // namespace
