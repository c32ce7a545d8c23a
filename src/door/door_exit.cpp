// The one way out once the door has started: the farewell (unless the
// caller is gone), then everything start-up took is given back in reverse.
#include "door/door_exit.h"

#include <cstdio>
#include <cstdlib>

#include "caller/call_log.h"
#include "caller/caller_info.h"
#include "pc/ansi_console.h"
#include "pc/exit_codes.h"
#include "pc/machine.h"
#include "serial/com.h"
#include "sysop/video_guard.h"
#include "term/colors.h"
#include "term/input_watch.h"
#include "term/key_bindings.h"
#include "term/output.h"

namespace {

// Set once the break keys are taken over.
bool break_hooked = false;

void say_farewell() {
    put_color(ansi_bright_yellow);
    new_lines(2);
    char line[80];
    std::snprintf(line, sizeof line, "Returning to %s.", caller_info.bbs_name.c_str());
    put_line(line, PUT_NO_BELL, PUT_NEW_LINE);
    if (!caller_info.local_mode) delay_ticks(36);
}

// From here on the key poll neither acts on the sysop's keys nor checks
// the time or the caller's silence: each of those could only end the call
// again while the farewell's own line ends poll for keys.
void stop_starting_endings() {
    key_bindings_reset();
    input_watch_reset();
}

// The end is logged here, with the code the process really ends with: a
// carrier lost under the farewell overtakes the ending that sent it.
[[noreturn]] void give_back_and_end(int16_t code) {
    call_log_end(code);
    pc::console_write(ansi_white);
    guard_remove();
    if (break_hooked) {
        pc::machine().set_hangup_hook(nullptr);
        pc::machine().set_break_ignored(false);
    }
    com_on_carrier_lost(nullptr);
    if (!caller_info.local_mode) com_close();
    pc::machine().exit(code);
    std::abort();  // a machine's exit does not come back
}

}  // namespace

void door_hook_breaks() {
    pc::machine().set_break_ignored(true);
    pc::machine().set_hangup_hook(lost_carrier);
    break_hooked = true;
}

void door_exit(int16_t code) {
    stop_starting_endings();
    if (code != pc::EXIT_LOST_CARRIER) say_farewell();
    give_back_and_end(code);
}

void lost_carrier() {
    pc::console_write(ansi_bright_yellow);
    pc::console_write("\r\n\r\nLost Carrier!\r\n");
    door_exit(pc::EXIT_LOST_CARRIER);
}

void door_exit_reset() {
    break_hooked = false;
}
