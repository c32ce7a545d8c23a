// Bringing the door up: start times, the drop file, the screen guard, the
// caller's port, the break keys, the caller's screen and the status bar.
#include "door/door_start.h"

#include <string>
#include <string_view>

#include "door/call_log.h"
#include "door/caller_info.h"
#include "door/door_config.h"
#include "door/door_exit.h"
#include "door/drop_file.h"
#include "pc/machine.h"
#include "pc/std_streams.h"
#include "pc/video.h"
#include "serial/com.h"
#include "sysop/status_bar.h"
#include "term/output.h"

bool break_hooked = false;

namespace {

void stamp_start_times() {
    caller_info.door_start_time = pc::machine().calendar_time();
    std::string now = pc::machine().time_of_day();
    caller_info.entry_time.assign(std::string_view(now).substr(0, 5));
}

void install_guard() {
    saved_video_vector = pc::video_get_handler();
    pc::video_set_handler(video_guard);
    pc::stdout_to_console(true);
}

}  // namespace

void door_start() {
    clear_local_area();
    stamp_start_times();
    read_drop_file();
    install_guard();
    open_comm_port();
    pc::machine().set_break_ignored(true);
    pc::machine().set_hangup_hook(lost_carrier);
    break_hooked = true;
    clear_caller_screen();
    status_bar(0);
    call_log_start();
}
