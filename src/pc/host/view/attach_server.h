// The sysop's view served to an attached renderer (tavmer --attach) by a
// door that has no terminal of its own: a Unix socket in the node's drop
// directory, for the door's own user only, one sysop at a time.
#pragma once

#include <string>

#include "pc/host/view/host_view.h"

namespace pc::host {

constexpr const char* ATTACH_SOCKET_NAME = "tavmer.sock";

// Puts the socket up in the drop directory. False, with why in `error`,
// when it cannot be (another door serves there, a file of that name that
// is not a socket, a path too long, no permission).
bool attach_serve(const std::string& drop_dir, std::string& error);
bool attach_serving();
// The descriptors to poll for reading (-1 for none): the socket a sysop
// connects to, and the attached sysop's.
int attach_listen_fd();
int attach_client_fd();
// Takes a new sysop, or refuses one, and the attached sysop's keys; never
// waits.
void attach_service();
bool attach_connected();
// The text rows the attached view's terminal shows beside the bar (1 to
// 23); 0 without a view, or one that has not said.
int attach_view_text_rows();
// Sends what changed on the Screen, unless the view has not taken the
// last frame yet: then this frame is dropped and the next one carries
// its changes too. Never waits.
void attach_refresh();
// The attached view has not taken the last frame (a stopped or slow
// view): a waiting door watches its socket for room, so the view catches
// up as soon as it reads again, not at the door's next deadline.
bool attach_frame_waiting();
// The attached sysop's keys go here instead of the keyboard queue; null
// to undo.
void attach_set_key_sink(view_key_sink sink);
// The call is over: the attached view is told how, briefly waited for,
// and the socket removed.
void attach_end(int code, const std::string& reason);
// The part of attach_end that is safe inside a signal handler.
void attach_remove_from_signal();

}  // namespace pc::host
