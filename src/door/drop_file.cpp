// Settling the drop file. DOOR.SYS wins whenever it is there, so a host
// that writes both sees the door as it always was; DOOR32.SYS serves the
// hosts that write only that. --drop lets one configuration serve every
// node: the host names the node's directory or drop file on the command line.
#include "door/drop_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>

#include "door/caller_info.h"
#include "door/door32_sys.h"
#include "door/door_config.h"
#include "door/door_sys.h"
#include "pc/diagnostic.h"
#include "pc/dos_file.h"
#include "pc/machine.h"
#include "pc/path_error.h"
#include "pc/std_streams.h"

std::string drop_option;

namespace {

constexpr char DOOR32_SYS_NAME[] = "DOOR32.SYS";

// The DOS rules' case-blind comparison, for the name of a drop file.
bool drop_same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

bool drop_is_directory(const std::string& path) {
    struct stat st;
    return ::stat(pc::dos_resolve(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

[[noreturn]] void drop_door_sys_failed(const std::string& path, int error) {
    // The file looked for is DOOR.SYS either way; a PCBoard sysop knows it
    // by the other name.
    door_cannot_read(caller_info.pcboard_mode ? "PCBOARD.SYS" : "DOOR.SYS",
                     "cannot read the drop file", path, error);
}

void drop_read_door_sys(const std::string& path) {
    if (read_door_sys_at(path) == 1) drop_door_sys_failed(path, errno);
}

void drop_read_door32_sys(const std::string& path) {
    Door32Result result = read_door32_sys(path);
    if (result.ok) return;
    pc::stdout_printf("\n\nCould Not Read %s: %s\n", DOOR32_SYS_NAME, result.error.c_str());
    pc::diagnostic(pc::severity::error, "tavmer: cannot read the drop file " +
                                            pc::path_absolute(path) + ": " + result.error + "\n");
    pc::machine().exit(1);
    std::abort();  // a machine's exit does not come back
}

// --drop: a directory stands for configuration line 1; a file names the
// drop file itself, in the directory that also holds QELDOS.DAT.
void drop_apply_option(std::string& file) {
    if (drop_is_directory(drop_option)) {
        caller_info.drop_dir.assign(drop_option);
        return;
    }
    std::string path = pc::dos_resolve(drop_option);
    size_t slash = path.rfind('/');
    caller_info.drop_dir.assign(slash == std::string::npos ? "" : path.substr(0, slash));
    if (slash == 0) caller_info.drop_dir.assign("/");
    file = path;
}

}  // namespace

void read_drop_file() {
    std::string file;
    if (!drop_option.empty()) drop_apply_option(file);
    if (!file.empty()) {
        std::string_view name = std::string_view(file).substr(file.rfind('/') + 1);
        if (drop_same_name(name, DOOR32_SYS_NAME))
            drop_read_door32_sys(file);
        else
            drop_read_door_sys(file);
        return;
    }
    std::string door_sys = door_sys_path();
    std::string door32_sys = pc::dos_join(caller_info.drop_dir.view(), DOOR32_SYS_NAME);
    if (pc::dos_file_missing(door_sys) && !pc::dos_file_missing(door32_sys))
        drop_read_door32_sys(door32_sys);
    else
        drop_read_door_sys(door_sys);
}
