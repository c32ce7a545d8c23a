// The installed exit. Without one (nothing has started the door) the
// process still ends with the code, through the machine.
#include "term/call_end.h"

#include <cstdlib>

#include "pc/machine.h"

namespace {

call_end_handler installed = nullptr;

}  // namespace

void call_end_install(call_end_handler handler) {
    installed = handler;
}

void call_end(int16_t code) {
    if (installed) installed(code);
    pc::machine().exit(code);
    std::abort();  // a machine's exit does not come back
}
