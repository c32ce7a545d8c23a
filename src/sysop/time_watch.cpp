// The door gives the caller no more time than the BBS allowed and does not
// hold a silent line: the time left is worked out on every key poll, and a
// wait for an answer ends after four minutes of silence.
#include "sysop/time_watch.h"

#include "caller/caller_info.h"
#include "pc/call_event.h"
#include "pc/idle_deadline.h"
#include "pc/machine.h"
#include "pc/saturate.h"
#include "term/call_end.h"
#include "term/colors.h"
#include "term/output.h"

namespace {

enum warn_states : int16_t { WARN_NOT_ARMED = 0, WARN_ARMED = 1, WARN_GIVEN = 2 };

int16_t time_left = 0;
int16_t warn_state = WARN_NOT_ARMED;
int32_t credit_start = 0;
// The minutes last told to the machine; none told yet.
int32_t told_allowance = INT32_MIN;

int32_t allowance_now() {
    return int32_t(caller_info.minutes_left) + int32_t(caller_info.time_credit);
}

// The time left counts the whole minutes since the start, so it changes
// (and the warning and the end can come) only when another minute is full.
int32_t time_left_changes(int32_t now) {
    int64_t elapsed = int64_t(now) - caller_info.door_start_time;
    if (elapsed < 0) return now + 1;
    return int32_t(caller_info.door_start_time + (elapsed / 60 + 1) * 60);
}

}  // namespace

void check_idle() {
    int32_t now = pc::machine().calendar_time();
    pc::idle_wake_at_second(caller_info.last_key_time + IDLE_LIMIT_SECONDS + 1);
    if (now - caller_info.last_key_time > IDLE_LIMIT_SECONDS) {
        pc::call_end_reason("no response in 4 minutes");
        put_error_line("\r\n\r\nNo Response In 4 Minutes!");
        put_color(ansi_bright_yellow);
        delay_ticks(18);
        call_end(0);
    }
    check_time_left();
}

void check_time_left() {
    if (caller_info.chat_mode) return;
    // A caller at the local console is never warned; the limit still holds.
    if (!caller_info.local_mode && warn_state == WARN_NOT_ARMED) warn_state = WARN_ARMED;
    int32_t now = pc::machine().calendar_time();
    // Minus the whole minutes since the start. The sum is worked out wide
    // and held at the 16-bit limits, so a large allowance cannot wrap into
    // an expired time.
    int64_t minutes_used = (caller_info.door_start_time - now) / 60;
    time_left =
        pc::saturate_int16(minutes_used + caller_info.minutes_left + caller_info.time_credit);
    if (time_left <= 0) {
        pc::call_end_reason("time expired");
        put_color(ansi_bright_red);
        put_both("\r\n\r\nYour Time Has Expired!\r\n");
        put_color(ansi_bright_yellow);
        call_end(0);
    }
    if (time_left <= WARN_MINUTES && warn_state == WARN_ARMED) {
        warn_state = WARN_GIVEN;
        put_both("\r\nYou Have Less Than 5 Minutes Left!\r\n\r\n");
    }
    pc::idle_wake_at_second(time_left_changes(now));
    if (allowance_now() != told_allowance) time_watch_tell_node();
}

void time_watch_tell_node() {
    pc::NodeCall call;
    call.node = caller_info.node_number;
    call.caller = caller_info.user_name.view();
    call.since = caller_info.door_start_time;
    call.allowance = allowance_now();
    told_allowance = call.allowance;
    pc::machine().node_call(call);
}

void credit_timer(int16_t start) {
    int32_t now = pc::machine().calendar_time();
    if (start) {
        credit_start = now;
        return;
    }
    // The whole minutes are added, held at the field's limits.
    caller_info.time_credit =
        pc::saturating_add16(caller_info.time_credit, (now - credit_start) / 60);
    check_time_left();
}

void time_watch_reset() {
    time_left = 0;
    warn_state = WARN_NOT_ARMED;
    credit_start = 0;
    told_allowance = INT32_MIN;
}
