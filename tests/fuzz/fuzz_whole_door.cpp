// The whole door on the simulated machine, driven by the input: the
// caller's bytes, the sysop's keys and hotkeys, time passing, the carrier
// dropping and the host hanging up, in the order the input gives
// (whole_door_call.h). Each input runs the door in this process
// (support/in_process.h): every layer's state is put back as at program
// start and the machine's exit unwinds the door, so the fuzzer sees the
// door's coverage and runs well over a thousand calls a second, where a
// fork per input ran about 35 and saw nothing. Invariants: the door ends
// through its exit with a documented code, never stalled in virtual time,
// never with a sanitizer report.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support/in_process.h"
#include "whole_door_call.h"

// Every node made before the first input, so that none is a new
// allocation kept past an input (which libFuzzer would search for a
// leak); and no input longer than a call reads, unless told otherwise.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    whole_door::all_call_nodes();
    static std::vector<char*> args(*argv, *argv + *argc);
    static std::string max_len = "-max_len=" + std::to_string(whole_door::CALL_INPUT_BYTES);
    bool told = false;
    for (char* arg : args)
        told = told || std::strncmp(arg, "-max_len=", 9) == 0;
    if (!told) {
        args.insert(args.begin() + 1, max_len.data());
        *argc = int(args.size());
        args.push_back(nullptr);
        *argv = args.data();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Script script;
    const Node* node = whole_door::call_of(data, size, script);
    if (node == nullptr) return 0;
    ScenarioResult r = run_door_in_process(*node, script, true);
    bool documented = r.exit_code == 0 || r.exit_code == -1 || r.exit_code == -99;
    if (!r.ended || !r.stall.empty() || !documented) {
        std::fprintf(stderr, "%s\n", r.transcript().c_str());
        std::abort();
    }
    return 0;
}
