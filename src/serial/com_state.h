// The driver's own state, shared by its files.
#pragma once

#include "pc/line.h"

struct ComState {
    // Set when the port opened; never cleared again, as the transfer
    // routines rely on.
    bool port_open = false;
    pc::Line* line = nullptr;
};

extern ComState com_state;
