// F5: the sysop works in a shell on the local console while the caller
// waits on the line (their bytes keep gathering in the receive ring), then
// comes back to the same place in the door.
#include "sysop/sysop_shell.h"

#include <fcntl.h>
#include <unistd.h>

#include "caller/caller_info.h"
#include "pc/call_event.h"
#include "pc/machine.h"
#include "sysop/status_bar.h"
#include "term/output.h"

void sysop_shell() {
    new_lines(2);
    put_line_shown(caller_info.sysop_name.c_str(), PUT_NO_BELL, PUT_SAME_LINE);
    put_line(" Has Exited To Dos, Please Wait ...", PUT_BELL, PUT_NEW_LINE);

    // Whatever the sysop changes in the shell, the door goes on where it
    // was: the directory is held open, so any length of name (or a rename
    // meanwhile) brings it back.
    int saved_dir = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    pc::call_event("shell begun");
    pc::machine().run_shell();
    pc::call_event("shell ended");
    if (saved_dir >= 0) {
        if (fchdir(saved_dir) != 0) pc::call_event("shell: the door's directory is gone");
        close(saved_dir);
    }

    clear_local_area();
    status_bar(0);
    caller_info.last_key_time = pc::machine().calendar_time();
    new_lines(1);
    put_line("I'm Back!", PUT_BELL, PUT_NEW_LINE);
}
