// The events of a call that the sysop may want on record (chat, shell,
// time changes, the credit, the end), told from any layer; the door's call
// log installs the sink. Without one, telling an event costs nothing.
#pragma once

#include <string_view>

namespace pc {

using call_event_sink = void (*)(std::string_view text);

void call_event_install(call_event_sink sink);
bool call_event_wanted();
// One event, as printf formats it.
void call_event(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Why the call is about to end, in words, for the end's record; the last
// one said counts. Empty until someone says.
void call_end_reason(const char* words);
const char* call_end_reason_text();

}  // namespace pc
