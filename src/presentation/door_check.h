// tavmer --check: the files a call would read, read as the call would read
// them, without a line and without writing anything; one finding for each
// (what, path, why) and a summary. For the sysop after installing and after
// each change, run as the door's own user in the directory the host starts
// the door in.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

enum class check_level { ok, warning, error };

struct CheckFinding {
    check_level level = check_level::ok;
    // What was looked at: "configuration", "drop file", "screen", ...
    std::string what;
    // The path looked at (absolute), or the line's name.
    std::string path;
    // Why it is as it is; empty when there is nothing to add.
    std::string why;
    // An error that keeps a call from starting at all.
    bool stops_call = false;
};

// What the command line said that a call would use.
struct CheckRequest {
    std::string config_path;
    // --line as given; empty when the drop file's port or handle is the line.
    std::string line;
    // The device a --line=DEVICE names; empty for other lines.
    std::string line_device;
    // --log; empty for none.
    std::string log_path;
    // The door's own user: whoever else can write the drop directory is
    // warned of.
    uid_t user = 0;
};

// Reads everything and tells of each; the process keeps running. The drop
// directory comes from --drop (drop_option) or configuration line 1.
std::vector<CheckFinding> door_check(const CheckRequest& request);

// "error   screen          /bbs/doors/tavmer/news: not there\n"
std::string door_check_line(const CheckFinding& finding);
// The last line: the counts and whether a call would start.
std::string door_check_summary(const std::vector<CheckFinding>& findings);
// 0 only when no finding is an error: a call would start, every screen it
// can show is there and, with the credit on, QELDOS.DAT can be read and
// written. Else 1.
int door_check_exit_code(const std::vector<CheckFinding>& findings);
