// The configuration file (header and presentation settings) and the
// DOOR.SYS, DOOR32.SYS, DORINFOn.DEF and CHAIN.TXT readers on any bytes.
// Invariants: no crash or undefined behaviour; every text of the caller
// record stays within its capacity; the readers end whatever the input.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "caller/caller_info.h"
#include "caller/chain_txt.h"
#include "caller/door32_sys.h"
#include "caller/door_config.h"
#include "caller/door_sys.h"
#include "caller/dorinfo_def.h"
#include "fuzz_machine.h"
#include "presentation/settings.h"

namespace {

// The input as a file the readers can open by path.
std::string as_file(const uint8_t* data, size_t size) {
    static int fd = memfd_create("fuzz-drop-file", 0);
    ftruncate(fd, 0);
    pwrite(fd, data, size, 0);
    return "/proc/self/fd/" + std::to_string(fd);
}

void check_record() {
    if (caller_info.user_name.size() > 32 || caller_info.sysop_name.size() > 15) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzMachine::install_once();
    std::string path = as_file(data, size);

    caller_info = CallerInfo{};
    pc::TextFile config = read_door_config(path.c_str());
    read_presentation_settings(config);
    check_record();

    caller_info = CallerInfo{};
    drop_read(read_door_sys, path);
    check_record();

    caller_info = CallerInfo{};
    drop_read(read_door32_sys, path);
    check_record();

    caller_info = CallerInfo{};
    drop_read(read_dorinfo_def, path);
    check_record();

    caller_info = CallerInfo{};
    drop_read(read_chain_txt, path);
    check_record();
    return 0;
}
