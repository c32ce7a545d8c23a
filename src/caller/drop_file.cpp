// Settling the drop file. DOOR.SYS wins whenever it is there, so a host
// that writes several sees the door as it always was; DOOR32.SYS,
// DORINFOn.DEF and CHAIN.TXT serve the hosts that write only one of them.
// --drop lets one configuration serve every node: the host names the
// node's directory or drop file on the command line. Every reader gives
// back the same DropRead, and a failure of any ends the same way.
#include "caller/drop_file.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "caller/caller_info.h"
#include "caller/chain_txt.h"
#include "caller/door32_sys.h"
#include "caller/door_config.h"
#include "caller/door_sys.h"
#include "caller/dorinfo_def.h"
#include "pc/diagnostic.h"
#include "pc/dos_file.h"
#include "pc/machine.h"
#include "pc/path_error.h"
#include "pc/std_streams.h"

std::string drop_option;

namespace {

// What the last drop file read made the door doubt, if anything.
std::string drop_doubt;

constexpr char DOOR32_SYS_NAME[] = "DOOR32.SYS";
constexpr char DORINFO1_NAME[] = "DORINFO1.DEF";
constexpr char CHAIN_TXT_NAME[] = "CHAIN.TXT";

std::string drop_upper(std::string_view name) {
    std::string upper(name);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return upper;
}

bool drop_is_directory(const std::string& path) {
    struct stat st;
    return ::stat(pc::dos_resolve(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The DOOR.SYS format's name: a PCBoard sysop knows the file by the other.
std::string drop_door_sys_name() {
    return caller_info.pcboard_mode ? "PCBOARD.SYS" : "DOOR.SYS";
}

DropChoice drop_choice(std::string path, std::string name, DropReaderFunction read) {
    DropChoice choice;
    choice.path = std::move(path);
    choice.name = std::move(name);
    choice.read = read;
    return choice;
}

// The file at the path when it is there (read, or not readable), for the
// choice that takes it; nothing when the name is not there at all.
std::optional<pc::TextFileRead> drop_if_there(const std::string& path) {
    pc::TextFileRead found = pc::TextFile::read(path);
    if (found.missing) return std::nullopt;
    return found;
}

DropChoice drop_choice_found(std::string path, std::string name, DropReaderFunction read,
                             pc::TextFileRead found) {
    DropChoice choice = drop_choice(std::move(path), std::move(name), read);
    choice.found = std::move(found);
    return choice;
}

// A file named on the command line is read as its name says.
DropChoice drop_choice_by_name(const std::string& path) {
    std::string_view name = std::string_view(path).substr(path.rfind('/') + 1);
    if (pc::dos_same_name(name, DOOR32_SYS_NAME))
        return drop_choice(path, DOOR32_SYS_NAME, read_door32_sys);
    if (dorinfo_node_of(name) != 0) return drop_choice(path, drop_upper(name), read_dorinfo_def);
    if (pc::dos_same_name(name, CHAIN_TXT_NAME))
        return drop_choice(path, CHAIN_TXT_NAME, read_chain_txt);
    return drop_choice(path, drop_door_sys_name(), read_door_sys);
}

// The DORINFOn.DEF files of the drop directory, by name, in byte order.
std::vector<std::string> drop_dorinfo_names() {
    std::vector<std::string> names;
    std::string dir =
        pc::dos_resolve(caller_info.drop_dir.empty() ? "." : caller_info.drop_dir.view());
    DIR* d = ::opendir(dir.c_str());
    if (!d) return names;
    while (const dirent* entry = ::readdir(d))
        if (dorinfo_node_of(entry->d_name) != 0) names.push_back(entry->d_name);
    ::closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

// DORINFO1.DEF, else the one DORINFOn.DEF the directory holds. With
// several and none for node 1 the node cannot be told: --drop must say.
bool drop_find_dorinfo(DropChoice& choice) {
    std::string dorinfo1 = pc::dos_join(caller_info.drop_dir.view(), DORINFO1_NAME);
    if (std::optional<pc::TextFileRead> found = drop_if_there(dorinfo1)) {
        choice = drop_choice_found(dorinfo1, DORINFO1_NAME, read_dorinfo_def, std::move(*found));
        return true;
    }
    std::vector<std::string> names = drop_dorinfo_names();
    if (names.empty()) return false;
    std::string path = pc::dos_join(caller_info.drop_dir.view(), names[0]);
    choice = drop_choice(path, drop_upper(names[0]), read_dorinfo_def);
    if (names.size() > 1) {
        std::string list;
        for (const std::string& name : names)
            list += (list.empty() ? "" : ", ") + name;
        choice.name = "DORINFOn.DEF";
        choice.path = pc::dos_join(caller_info.drop_dir.view(), "DORINFOn.DEF");
        choice.refused.ok = false;
        choice.refused.error =
            "the drop directory holds " + list + "; name this node's with --drop";
    }
    return true;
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

[[noreturn]] void drop_failed(const DropChoice& choice, const DropRead& result) {
    if (result.open_error != 0)
        door_cannot_read(choice.name.c_str(), "cannot read the drop file", choice.path,
                         result.open_error);
    pc::stdout_printf("\n\nCould Not Read %s: %s\n", choice.name.c_str(), result.error.c_str());
    pc::diagnostic(pc::severity::error, "tavmer: cannot read the drop file " +
                                            pc::path_absolute(choice.path) + ": " + result.error +
                                            "\n");
    pc::machine().exit(1);
    std::abort();  // a machine's exit does not come back
}

}  // namespace

DropChoice drop_file_choose() {
    std::string file;
    if (!drop_option.empty()) drop_apply_option(file);
    if (!file.empty()) return drop_choice_by_name(file);
    std::string door_sys = door_sys_path();
    if (std::optional<pc::TextFileRead> found = drop_if_there(door_sys))
        return drop_choice_found(door_sys, drop_door_sys_name(), read_door_sys, std::move(*found));
    std::string door32_sys = pc::dos_join(caller_info.drop_dir.view(), DOOR32_SYS_NAME);
    if (std::optional<pc::TextFileRead> found = drop_if_there(door32_sys))
        return drop_choice_found(door32_sys, DOOR32_SYS_NAME, read_door32_sys, std::move(*found));
    DropChoice dorinfo;
    if (drop_find_dorinfo(dorinfo)) return dorinfo;
    std::string chain_txt = pc::dos_join(caller_info.drop_dir.view(), CHAIN_TXT_NAME);
    if (std::optional<pc::TextFileRead> found = drop_if_there(chain_txt))
        return drop_choice_found(chain_txt, CHAIN_TXT_NAME, read_chain_txt, std::move(*found));
    return drop_choice(door_sys, drop_door_sys_name(), read_door_sys);
}

DropRead drop_choice_read(DropChoice& choice) {
    if (!choice.refused.ok) return choice.refused;
    if (!choice.found) return drop_read(choice.read, choice.path);
    return choice.read(choice.path, *choice.found);
}

void read_drop_file() {
    DropChoice choice = drop_file_choose();
    DropRead result = drop_choice_read(choice);
    if (!result.ok) drop_failed(choice, result);
    drop_doubt = result.doubt;
}

const std::string& drop_file_doubt() {
    return drop_doubt;
}
