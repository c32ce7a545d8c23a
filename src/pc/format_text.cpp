// printf formatting into a string: the usual short text costs one pass
// into a buffer on the stack, a longer one a second pass at its exact size.
#include "pc/format_text.h"

#include <cstdio>

namespace pc {

namespace {

constexpr size_t FORMAT_BUFFER_SIZE = 512;

}  // namespace

std::string format_text_v(const char* format, va_list args) {
    char buffer[FORMAT_BUFFER_SIZE];
    va_list again;
    va_copy(again, args);
    int length = std::vsnprintf(buffer, sizeof buffer, format, args);
    std::string text;
    if (length >= 0 && size_t(length) < sizeof buffer) {
        text.assign(buffer, size_t(length));
    } else if (length >= 0) {
        text.resize(size_t(length) + 1);
        std::vsnprintf(text.data(), text.size(), format, again);
        text.resize(size_t(length));
    }
    va_end(again);
    return text;
}

}  // namespace pc
