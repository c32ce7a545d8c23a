// A node serves one caller. Whoever else connects to its listening socket
// meanwhile is told the node is busy and hung up, not left on a silent
// open connection.
#pragma once

namespace pc::host {

constexpr char BUSY_ANSWER_TEXT[] = "This node is busy, please call again later.\r\n";

// Starts answering callers on the listener; false when it cannot (the
// listener is then not watched). One listener at a time.
bool busy_answer_start(int listener);
// Stops answering and gives the listener back as it was found; it stays
// open. Safe to call when nothing was started.
void busy_answer_stop();

}  // namespace pc::host
