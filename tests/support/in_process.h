// The door run again and again in one process, without the fork each
// scenario takes: what the whole-door fuzzer needs to see its coverage and
// to run a thousand calls a second. Everything a run leaves behind (every
// layer's state, the machine's, the caller record) is put back as a fresh
// process has it before the next; the simulated machine's exit unwinds the
// door instead of ending the process. A run gives the same result as the
// forked run_door of the same node and script (in_process_test.cpp holds
// that to a set of calls that end in every way there is).
#pragma once

#include "scenario.h"

// The state every layer keeps, back as at program start.
void door_state_reset();

// run_door in this process. The node's files are written to a directory
// kept for every such run (emptied first), and the current directory is
// that one while the door runs. Not supported here: special files, a file
// size limit and the real-time limit (the fuzzer has its own time-out);
// max RSS growth is not measured. Only the files that differ from the
// node's are written again. A quick run (the fuzzer's) leaves the node's
// files and the final screen out of the result.
ScenarioResult run_door_in_process(const Node& node, const Script& script, bool quick = false);
