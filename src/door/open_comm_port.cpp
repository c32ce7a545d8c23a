// Opening the caller's port for the door at start-up.
#include "door/open_comm_port.h"

#include "caller/caller_info.h"
#include "door/door_exit.h"
#include "pc/ansi_console.h"
#include "serial/com.h"

void open_comm_port() {
    if (caller_info.local_mode) return;
    if (com_open(RX_RING_SIZE, caller_info.com_irq, caller_info.com_base) != 0) {
        pc::console_write("Cannot Open Communications Port!\r\n");
        door_exit(1);
    }
    // An unsupported speed leaves the line as the BBS set it; the result
    // is not needed.
    com_set_line(0, 8);
}
