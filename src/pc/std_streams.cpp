// The door's standard output: the process's own until the local view is
// up, the console after that.
#include "pc/std_streams.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "pc/ansi_console.h"
#include "pc/machine.h"

namespace pc {

namespace {

constexpr size_t STDOUT_FORMAT_BUFFER = 512;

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
    char buffer[STDOUT_FORMAT_BUFFER];
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    int length = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (length < 0) {
        va_end(again);
        return;
    }
    if (size_t(length) < sizeof buffer) {
        va_end(again);
        stdout_write(std::string_view(buffer, size_t(length)));
        return;
    }
    // Longer than the buffer: format again into a string of the exact size.
    std::string text(size_t(length) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, again);
    va_end(again);
    text.resize(size_t(length));
    stdout_write(text);
}

void stdout_to_console(bool on) {
    to_console = on;
}

}  // namespace pc
