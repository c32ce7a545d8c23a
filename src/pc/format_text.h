// printf formatting into a string of whatever length the text needs.
#pragma once

#include <cstdarg>
#include <string>

namespace pc {

// The text vsnprintf makes of the format and its arguments; empty when the
// format cannot be carried out.
std::string format_text_v(const char* format, va_list args);

}  // namespace pc
