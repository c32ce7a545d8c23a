// Bringing the door up once the configuration header has been read.
#pragma once

void door_start();
// Opens the caller's port, or ends the door when it cannot be opened.
void open_comm_port();
