// Bringing the door up: start times, the drop file, the screen guard, the
// caller's port, the break keys, the sysop's console, the caller's screen
// and the status bar. The endings of the layers below are installed here,
// so that each of them leaves through door_exit.
#include "door/door_start.h"

#include <string>
#include <string_view>

#include "caller/call_log.h"
#include "caller/caller_info.h"
#include "caller/door_config.h"
#include "caller/drop_file.h"
#include "door/door_exit.h"
#include "door/open_comm_port.h"
#include "pc/call_event.h"
#include "pc/machine.h"
#include "pc/std_streams.h"
#include "pc/video.h"
#include "serial/com.h"
#include "sysop/status_bar.h"
#include "sysop/sysop_console.h"
#include "sysop/time_watch.h"
#include "sysop/video_guard.h"
#include "term/call_end.h"
#include "term/charset_probe.h"
#include "term/output.h"

namespace {

void stamp_start_times() {
    caller_info.door_start_time = pc::machine().calendar_time();
    std::string now = pc::machine().time_of_day();
    caller_info.entry_time.assign(std::string_view(now).substr(0, 5));
}

void install_endings() {
    com_on_carrier_lost(lost_carrier);
    call_end_install(door_exit);
}

void install_guard() {
    guard_install();
    pc::stdout_to_console(true);
}

}  // namespace

void door_start() {
    clear_local_area();
    stamp_start_times();
    read_drop_file();
    call_log_node_known();
    time_watch_tell_node();
    pc::machine().node_started(caller_info.drop_dir.view());
    install_endings();
    install_guard();
    open_comm_port();
    door_hook_breaks();
    charset_probe();
    sysop_console_install();
    clear_caller_screen();
    status_bar(0);
    call_log_start();
    if (!charset_probe_note().empty()) pc::call_event("charset %s", charset_probe_note().c_str());
    // Again, with the line the caller is on now.
    time_watch_tell_node();
}
