// Which drop file describes the caller: DOOR.SYS when the drop directory
// has one, else DOOR32.SYS, DORINFOn.DEF or CHAIN.TXT; and the --drop
// option that names the drop directory, or a drop file in it, instead of
// configuration line 1.
#pragma once

#include <optional>
#include <string>

#include "caller/drop_reader.h"

// The --drop value; empty when the configuration's line 1 stands.
extern std::string drop_option;

// The drop file chosen, before it is read.
struct DropChoice {
    // The file to read (as looked up: the DOS rules find it in any case).
    std::string path;
    // Its name in the messages: DOOR.SYS (PCBOARD.SYS on a PCBoard host),
    // DOOR32.SYS, DORINFO1.DEF to DORINFOZ.DEF or CHAIN.TXT.
    std::string name;
    DropReaderFunction read = nullptr;
    // The file as the choice found it, when finding it meant reading it:
    // the reader takes it as it is rather than reading it again.
    std::optional<pc::TextFileRead> found;
    // Set when the choice itself fails (a directory with several
    // DORINFOn.DEF and none for node 1): the file cannot be read.
    DropRead refused;
};

// Applies --drop to caller_info.drop_dir and chooses the file: the one
// --drop names (by its name: DOOR32.SYS, DORINFOn.DEF and CHAIN.TXT in
// any case are read as themselves, any other name as DOOR.SYS); else, in
// the drop directory, the first there of DOOR.SYS, DOOR32.SYS,
// DORINFO1.DEF (or the one DORINFOn.DEF there is), CHAIN.TXT, and
// DOOR.SYS when none is.
DropChoice drop_file_choose();
// Reads the chosen file with its reader (the choice's refusal when it
// failed).
DropRead drop_choice_read(DropChoice& choice);

// Chooses and reads the caller's drop file into caller_info. When it
// cannot be read, or holds a bad value, it says so on standard output
// ("Could Not Read NAME"), names the path and the reason as a diagnostic
// and ends the process with code 1.
void read_drop_file();
// Why the drop file read may be of another kind than its name says
// (empty when nothing is in doubt), for the call log.
const std::string& drop_file_doubt();
