// Handing each diagnostic to the machine and to the call log's sink.
#include "pc/diagnostic.h"

#include "pc/machine.h"

namespace pc {

namespace {

constexpr std::string_view PROGRAM_PREFIX = "tavmer: ";

// Null means no sink: diagnostic() tests this before diagnostic_to_sink, which calls it unchecked.
diagnostic_sink installed_sink = nullptr;

void diagnostic_to_sink(severity level, std::string_view text) {
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // Blank lines are skipped, so "a\n\nb\n" makes two calls.
        if (!line.empty()) installed_sink(level, diagnostic_bare(line));
        // Without this, a last line lacking its line feed would repeat forever: npos + 1 wraps to
        // 0 and nothing is removed.
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
}

}  // namespace

void diagnostic(severity level, std::string_view text) {
    machine().write_diagnostic(level, text);
    if (installed_sink) diagnostic_to_sink(level, text);
}

void diagnostic_sink_install(diagnostic_sink sink) {
    installed_sink = sink;
}

std::string_view diagnostic_bare(std::string_view line) {
    // substr stops at the line's end, so a line shorter than the prefix just compares unequal.
    if (line.substr(0, PROGRAM_PREFIX.size()) == PROGRAM_PREFIX)
        line.remove_prefix(PROGRAM_PREFIX.size());
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.remove_suffix(1);
    return line;
}

}  // namespace pc
