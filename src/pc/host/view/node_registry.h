// The doors running now, for tavmer --nodes and --attach=N: a door that
// serves its view registers it in a runtime directory (one file per door),
// beside the socket in its drop directory. The directory is
// $XDG_RUNTIME_DIR/tavmer when that is set and usable, else /run/tavmer (a
// system host's, e.g. systemd's RuntimeDirectory=tavmer), made 0700 when it
// is not there. An entry is removed on every way out (the end, a hang-up, a
// crash signal); one left by a door that was killed is removed by the next
// door that registers, and never shown.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace pc::host {

constexpr const char* NODE_REGISTRY_NAME = "tavmer";
constexpr const char* NODE_REGISTRY_SYSTEM_DIR = "/run/tavmer";

// One door, as its entry says.
struct NodeEntry {
    pid_t pid = 0;
    // The process's start time (clock ticks after boot, /proc/PID/stat):
    // a pid used again by another process does not pass for the door.
    unsigned long long started = 0;
    int node = 0;
    std::string caller;
    std::string line;
    // Calendar time of the door's start, and the minutes from then until
    // the caller's time is up (minutes left plus credit, as the sysop's
    // changes leave them).
    int64_t since = 0;
    int64_t allowance = 0;
    // The attach socket.
    std::string socket;
    // The entry's own file.
    std::string file;
};

// The directories a door registers in, the first usable one taken: the
// user's, then the system's.
std::vector<std::string> node_registry_dirs();
// The directories listed: those, and for root every user's in /run/user.
std::vector<std::string> node_registry_listed_dirs();

// The door registers: its entry is written now and rewritten by each
// update. False, with why, when no directory can take it; stale entries
// of the directory are removed first.
bool node_registry_register(const NodeEntry& entry, std::string& error);
// The door's entry again, with what changed (the caller, the line, the
// allowance); nothing when it did not register.
void node_registry_update(const NodeEntry& entry);
// The entry goes, at the end.
void node_registry_remove();
// The same, safe inside a signal handler.
void node_registry_remove_from_signal();

// Every live entry of every directory this user may read, by node, then
// pid. Directories that could not be read are said in `unread` ("path:
// reason").
std::vector<NodeEntry> node_registry_list(std::vector<std::string>& unread);
// Minutes left of an entry now: the allowance less the whole minutes since.
int64_t node_entry_minutes_left(const NodeEntry& entry, int64_t now);

// tavmer --nodes: the table on standard output. 0 with at least one door,
// 1 with none.
int node_registry_print();
// --attach=N: the socket of the one door on node N, or why not (none, or
// several: then attach by path).
bool node_registry_socket_of(int node, std::string& socket, std::string& error);

// The start time of a process, 0 when it is not there.
unsigned long long node_process_started(pid_t pid);

}  // namespace pc::host
