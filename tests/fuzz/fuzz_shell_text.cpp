// The shell's text relay (UTF-8 and escape sequences from the sysop's
// shell, turned into the console's CP437 bytes) on any bytes, fed in
// pieces the input itself chooses. Invariants: no crash; every byte that
// goes in comes out at most as a few bytes; nothing waits once flushed.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "pc/host/shell/host_shell_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    size_t piece = data[0] % 16 + 1;
    pc::host::ShellText relay;
    std::string out;
    std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    while (!rest.empty()) {
        size_t n = std::min(piece, rest.size());
        relay.feed(rest.substr(0, n), out);
        rest.remove_prefix(n);
    }
    relay.flush(out);
    if (relay.pending()) std::abort();
    if (out.size() > 4 * size) std::abort();
    return 0;
}
