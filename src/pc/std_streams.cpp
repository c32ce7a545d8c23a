// The door's standard output: the process's own until the local view is
// up, the console after that.
#include "pc/std_streams.h"

#include <cstdarg>
#include <string>

#include "pc/ansi_console.h"
#include "pc/format_text.h"
#include "pc/machine.h"

namespace pc {

namespace {

bool to_console = false;

// Standard output is a text stream: on the console, as on the PC, each
// line feed goes out as CR LF.
void console_text(std::string_view bytes) {
    for (char c : bytes) {
        if (c == '\n') console_putc('\r');
        console_putc(uint8_t(c));
    }
}

}  // namespace

void stdout_write(std::string_view bytes) {
    if (to_console)
        console_text(bytes);
    else
        machine().write_stdout(bytes);
}

void stdout_printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = format_text_v(format, args);
    va_end(args);
    stdout_write(text);
}

void stdout_to_console(bool on) {
    to_console = on;
}

}  // namespace pc
