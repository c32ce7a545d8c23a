// The call's events, passed to the installed sink.
#include "pc/call_event.h"

#include <cstdarg>
#include <string>

#include "pc/format_text.h"

namespace pc {

namespace {

call_event_sink installed_sink = nullptr;
const char* end_reason = "";

}  // namespace

void call_event_install(call_event_sink sink) {
    installed_sink = sink;
}

bool call_event_wanted() {
    return installed_sink != nullptr;
}

void call_event(const char* format, ...) {
    if (!installed_sink) return;
    va_list args;
    va_start(args, format);
    std::string text = format_text_v(format, args);
    va_end(args);
    installed_sink(text);
}

void call_end_reason(const char* words) {
    end_reason = words ? words : "";
}

const char* call_end_reason_text() {
    return end_reason;
}

}  // namespace pc
