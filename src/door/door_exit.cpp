// The one way out once the door has started: the farewell (unless the
// caller is gone), then everything start-up took is given back in reverse.
#include "door/door_exit.h"

#include <cstdio>
#include <cstdlib>

#include "door/call_log.h"
#include "door/caller_info.h"
#include "pc/ansi_console.h"
#include "pc/machine.h"
#include "pc/video.h"
#include "serial/com.h"
#include "sysop/status_bar.h"
#include "term/colors.h"
#include "term/output.h"

namespace {

constexpr int16_t EXIT_LOST_CARRIER = -99;

void say_farewell() {
    put_color(ansi_bright_yellow);
    new_lines(2);
    char line[80];
    std::snprintf(line, sizeof line, "Returning to %s.", caller_info.bbs_name.c_str());
    put_line(line, 0, 1);
    if (!caller_info.local_mode) delay_ticks(36);
}

}  // namespace

void door_exit(int16_t code) {
    call_log_end(code);
    if (code != EXIT_LOST_CARRIER) say_farewell();
    pc::console_write(ansi_white);
    if (saved_video_vector) pc::video_set_handler(saved_video_vector);
    if (break_hooked) {
        pc::machine().set_hangup_hook(nullptr);
        pc::machine().set_break_ignored(false);
    }
    if (!caller_info.local_mode) com_close();
    pc::machine().exit(code);
    std::abort();  // a machine's exit does not come back
}

void lost_carrier() {
    pc::console_write(ansi_bright_yellow);
    pc::console_write("\r\n\r\nLost Carrier!\r\n");
    door_exit(EXIT_LOST_CARRIER);
}
