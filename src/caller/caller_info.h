// The one record of the caller, the line, the host BBS and the door's own
// run. Filled once at start-up; only ansi_enabled, time_credit,
// last_key_time and chat_mode change afterwards. Widths are those of the
// drop-file format: a 16-bit field wraps as a 16-bit field does.
#pragma once

#include <climits>
#include <cstdint>

#include "caller/fixed_text.h"

// A directory path as long as Linux allows one, not a DOS path's length:
// it is only looked up, never shown in a field of the screen.
constexpr size_t DOOR_PATH_MAX = PATH_MAX - 1;

struct CallerInfo {
    // The line.
    int16_t local_mode = 0;
    int16_t port_index = 0;
    uint16_t baud_rate = 0;
    uint16_t locked_speed = 0;
    int16_t com_irq = 0;
    uint16_t com_base = 0;

    // The caller.
    fixed_text<32> user_name;
    fixed_text<30> user_city;
    fixed_text<15> home_phone;
    fixed_text<14> business_phone;
    fixed_text<20> user_password;
    int16_t security_level = 0;
    int32_t times_on = 0;
    fixed_text<8> last_call_date;
    int16_t minutes_left = 0;
    int16_t ansi_enabled = 0;
    int16_t screen_lines = 0;
    fixed_text<9> expiration_date;
    int32_t uploads = 0;
    int32_t downloads = 0;
    int16_t time_credit = 0;
    int16_t node_number = 0;

    // The host BBS.
    long_text<DOOR_PATH_MAX> drop_dir;
    fixed_text<59> bbs_name;
    uint8_t pcboard_mode = 0;
    long_text<DOOR_PATH_MAX> main_dir;
    fixed_text<15> sysop_name;

    // The door's own run.
    int32_t door_start_time = 0;
    fixed_text<5> entry_time;
    int32_t last_key_time = 0;
    uint8_t chat_mode = 0;
};

extern CallerInfo caller_info;
