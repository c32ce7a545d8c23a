// Opening the caller's port for the door at start-up.
#pragma once

// Opens the caller's port, or ends the door when it cannot be opened.
void open_comm_port();
