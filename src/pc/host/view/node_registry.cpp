// The registry of running doors: one small file a door, PID.node, of
// key=value lines, written whole under another name and renamed into place,
// so a reader never sees half of one. Private to the door's user (0600 in
// a directory made 0700), as the attach socket is.
#include "pc/host/view/node_registry.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>

namespace pc::host {

namespace {

constexpr const char* ENTRY_SUFFIX = ".node";
// Where the users' runtime directories are, for root's list.
constexpr const char* NODE_REGISTRY_USERS_DIR = "/run/user";
constexpr size_t ENTRY_MAX_BYTES = 4096;
// A process's stat line is read in pieces of this size.
constexpr size_t PROC_STAT_READ_SIZE = 512;
constexpr int64_t SECONDS_PER_MINUTE = 60;
// Entries of live pids a start reads to tell a reused pid (see
// registry_clean).
constexpr size_t REGISTRY_DEEP_LOOKS = 16;

// The door's own entry, for the signal path too: copied when it is first
// written (or moves), and only then shown to the signal path, which reads
// it whole or not at all. On the heap, not a fixed buffer among the zeroed
// data: a page less for every waiting door.
std::atomic<char*> registered_file{nullptr};
static_assert(std::atomic<char*>::is_always_lock_free, "read inside a signal handler");
std::string registered_dir;
// The door's start time, read once: it does not change while the door
// runs. And the text the entry holds now: an update that changes nothing
// is not written again (each write is a rename in the directory).
unsigned long long registered_started = 0;
std::string registered_text;

std::string path_in(const std::string& dir, const std::string& name) {
    std::string path = dir;
    path += '/';
    path += name;
    return path;
}

bool ends_with(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// One line of an entry holds no line end or other control byte.
std::string entry_value(const std::string& text) {
    std::string value;
    for (char c : text)
        value.push_back(static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? '?' : c);
    return value;
}

std::string entry_text(const NodeEntry& entry) {
    return "pid=" + std::to_string(entry.pid) + "\n" + "started=" + std::to_string(entry.started) +
           "\n" + "node=" + std::to_string(entry.node) + "\n" +
           "caller=" + entry_value(entry.caller) + "\n" + "line=" + entry_value(entry.line) + "\n" +
           "since=" + std::to_string(entry.since) + "\n" +
           "allowance=" + std::to_string(entry.allowance) + "\n" +
           "socket=" + entry_value(entry.socket) + "\n";
}

bool entry_number(const std::map<std::string, std::string>& fields, const char* key,
                  long long& value) {
    auto it = fields.find(key);
    if (it == fields.end() || it->second.empty()) return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtoll(it->second.c_str(), &end, 10);
    return errno == 0 && *end == '\0';
}

bool entry_parse(const std::string& text, NodeEntry& entry) {
    std::map<std::string, std::string> fields;
    for (size_t at = 0; at < text.size();) {
        size_t end = std::min(text.find('\n', at), text.size());
        std::string line = text.substr(at, end - at);
        size_t equals = line.find('=');
        if (equals != std::string::npos) fields[line.substr(0, equals)] = line.substr(equals + 1);
        at = end + 1;
    }
    long long pid = 0, started = 0, node = 0, since = 0, allowance = 0;
    if (!entry_number(fields, "pid", pid) || pid <= 0 || pid > INT_MAX ||
        !entry_number(fields, "started", started) || !entry_number(fields, "node", node) ||
        !entry_number(fields, "since", since) || !entry_number(fields, "allowance", allowance))
        return false;
    entry.pid = pid_t(pid);
    entry.started = (unsigned long long)started;
    entry.node = int(node);
    entry.since = since;
    entry.allowance = allowance;
    entry.caller = fields["caller"];
    entry.line = fields["line"];
    entry.socket = fields["socket"];
    return true;
}

// The entry's bytes; false with errno when it cannot be read. A link or
// anything but a small regular file is no entry.
bool entry_read(const std::string& path, std::string& text) {
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > off_t(ENTRY_MAX_BYTES)) {
        ::close(fd);
        errno = EINVAL;
        return false;
    }
    char buffer[ENTRY_MAX_BYTES];
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    if (got < 0) return false;
    text.assign(buffer, size_t(got));
    return true;
}

// Its process is still the door that wrote it.
bool entry_live(const NodeEntry& entry) {
    if (::kill(entry.pid, 0) != 0 && errno != EPERM) return false;
    unsigned long long started = node_process_started(entry.pid);
    return started == 0 || entry.started == 0 || started == entry.started;
}

// The directory a door can register in: a real directory (no link) of its
// own user's (or any, for root), made 0700 when it is not there.
bool registry_usable(const std::string& dir, std::string& error) {
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        error = dir + ": " + std::strerror(errno);
        return false;
    }
    struct stat st;
    if (::lstat(dir.c_str(), &st) != 0) {
        error = dir + ": " + std::strerror(errno);
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        error = dir + " is not a directory";
        return false;
    }
    if (st.st_uid != ::geteuid() && ::geteuid() != 0) {
        error = dir + " belongs to another user";
        return false;
    }
    if (::access(dir.c_str(), W_OK | X_OK) != 0) {
        error = dir + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

// The pid an entry's name gives, or 0 when the name is not PID.node.
pid_t entry_name_pid(const std::string& name) {
    std::string digits = name.substr(0, name.size() - std::strlen(ENTRY_SUFFIX));
    if (digits.empty() || digits.size() > 9 ||
        digits.find_first_not_of("0123456789") != std::string::npos)
        return 0;
    return pid_t(std::atol(digits.c_str()));
}

// Read and judged whole: its door is gone, or its pid now another
// process's.
bool entry_stale(const std::string& path) {
    std::string text;
    NodeEntry entry;
    if (!entry_read(path, text)) return errno != EACCES;
    return !entry_parse(text, entry) || !entry_live(entry);
}

// Entries whose door is gone. A pid that no process has is told by the
// name alone, one kill(2) an entry; a live pid may be another process's
// now, which only reading the entry and the process's start can tell. A
// start beside many waiting doors would pay that for each of them, so it
// reads at most REGISTRY_DEEP_LOOKS, from a place among them that its own
// pid picks: the starts of a busy host share the looking. A reused pid
// left for a while is never listed meanwhile (the list judges each entry).
void registry_clean(const std::string& dir) {
    DIR* d = ::opendir(dir.c_str());
    if (!d) return;
    std::vector<std::string> stale;
    // Only pids are kept of the many: the heap a waiting door keeps stays small.
    std::vector<pid_t> live;
    while (const dirent* found = ::readdir(d)) {
        std::string name = found->d_name;
        if (!ends_with(name, ENTRY_SUFFIX)) continue;
        pid_t pid = entry_name_pid(name);
        if (pid == 0) {
            // Not a name a door gives its entry: judged by what it holds.
            if (entry_stale(path_in(dir, name))) stale.push_back(path_in(dir, name));
        } else if (::kill(pid, 0) != 0 && errno == ESRCH) {
            stale.push_back(path_in(dir, name));
        } else {
            live.push_back(pid);
        }
    }
    ::closedir(d);
    size_t looks = std::min(live.size(), REGISTRY_DEEP_LOOKS);
    size_t first = live.empty() ? 0 : size_t(::getpid()) % live.size();
    for (size_t i = 0; i < looks; ++i) {
        std::string path =
            path_in(dir, std::to_string(live[(first + i) % live.size()]) + ENTRY_SUFFIX);
        if (entry_stale(path)) stale.push_back(path);
    }
    for (const std::string& path : stale)
        ::unlink(path.c_str());
}

bool registry_write(const std::string& dir, const NodeEntry& entry, std::string& error) {
    std::string name = std::to_string(entry.pid) + ENTRY_SUFFIX;
    std::string file = path_in(dir, name);
    std::string temporary = dir + "/." + name + ".new";
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = temporary + ": " + std::strerror(errno);
        return false;
    }
    const std::string text = entry_text(entry);
    bool written = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
    int write_error = errno;
    if (::close(fd) != 0 && written) {
        written = false;
        write_error = errno;
    }
    if (!written || ::rename(temporary.c_str(), file.c_str()) != 0) {
        error = file + ": " + std::strerror(written ? errno : write_error);
        ::unlink(temporary.c_str());
        return false;
    }
    const char* known = registered_file.load();
    if (known == nullptr || file != known)
        std::free(registered_file.exchange(::strdup(file.c_str())));
    registered_text = text;
    return true;
}

std::string since_text(int64_t since, int64_t now) {
    time_t at = time_t(since);
    time_t today = time_t(now);
    tm when = {};
    tm now_tm = {};
    localtime_r(&at, &when);
    localtime_r(&today, &now_tm);
    char text[32];
    bool same_day = when.tm_year == now_tm.tm_year && when.tm_yday == now_tm.tm_yday;
    strftime(text, sizeof text, same_day ? "%H:%M" : "%m-%d %H:%M", &when);
    return text;
}

}  // namespace

std::vector<std::string> node_registry_dirs() {
    std::vector<std::string> dirs;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/')
        dirs.push_back(std::string(runtime) + "/" + NODE_REGISTRY_NAME);
    if (std::find(dirs.begin(), dirs.end(), NODE_REGISTRY_SYSTEM_DIR) == dirs.end())
        dirs.push_back(NODE_REGISTRY_SYSTEM_DIR);
    return dirs;
}

std::vector<std::string> node_registry_listed_dirs() {
    std::vector<std::string> dirs = node_registry_dirs();
    if (::geteuid() != 0) return dirs;
    // Root sees every user's doors, each in its runtime directory.
    DIR* users = ::opendir(NODE_REGISTRY_USERS_DIR);
    if (!users) return dirs;
    std::vector<std::string> found;
    while (const dirent* entry = ::readdir(users)) {
        std::string name = entry->d_name;
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        found.push_back(std::string(NODE_REGISTRY_USERS_DIR) + "/" + name + "/" +
                        NODE_REGISTRY_NAME);
    }
    ::closedir(users);
    std::sort(found.begin(), found.end());
    for (const std::string& dir : found)
        if (std::find(dirs.begin(), dirs.end(), dir) == dirs.end()) dirs.push_back(dir);
    return dirs;
}

bool node_registry_register(const NodeEntry& entry, std::string& error) {
    std::string reasons;
    for (const std::string& dir : node_registry_dirs()) {
        std::string why;
        if (registry_usable(dir, why)) {
            registry_clean(dir);
            NodeEntry own = entry;
            if (registered_started == 0) registered_started = node_process_started(entry.pid);
            own.started = registered_started;
            if (registry_write(dir, own, why)) {
                registered_dir = dir;
                return true;
            }
        }
        reasons += (reasons.empty() ? "" : "; ") + why;
    }
    error = reasons;
    return false;
}

void node_registry_update(const NodeEntry& entry) {
    if (registered_dir.empty()) return;
    NodeEntry own = entry;
    own.started = registered_started;
    if (entry_text(own) == registered_text) return;
    std::string ignored;
    registry_write(registered_dir, own, ignored);
}

void node_registry_remove() {
    node_registry_remove_from_signal();
    std::free(registered_file.exchange(nullptr));
    registered_dir.clear();
    registered_text.clear();
}

void node_registry_remove_from_signal() {
    if (const char* file = registered_file.load()) ::unlink(file);
}

std::vector<NodeEntry> node_registry_list(std::vector<std::string>& unread) {
    std::vector<NodeEntry> entries;
    std::vector<std::string> seen;
    for (const std::string& dir : node_registry_listed_dirs()) {
        char real[PATH_MAX];
        std::string key = ::realpath(dir.c_str(), real) ? std::string(real) : dir;
        if (std::find(seen.begin(), seen.end(), key) != seen.end()) continue;
        seen.push_back(key);
        DIR* d = ::opendir(dir.c_str());
        if (!d) {
            if (errno != ENOENT) unread.push_back(dir + ": " + std::strerror(errno));
            continue;
        }
        int unreadable = 0;
        while (const dirent* found = ::readdir(d)) {
            std::string name = found->d_name;
            if (!ends_with(name, ENTRY_SUFFIX) || name[0] == '.') continue;
            std::string text;
            NodeEntry entry;
            if (!entry_read(path_in(dir, name), text)) {
                if (errno == EACCES) ++unreadable;
                continue;
            }
            if (!entry_parse(text, entry) || !entry_live(entry)) continue;
            entry.file = path_in(dir, name);
            entries.push_back(entry);
        }
        ::closedir(d);
        if (unreadable > 0)
            unread.push_back(dir + ": " + std::to_string(unreadable) +
                             (unreadable == 1 ? " entry" : " entries") +
                             " of another user (that user or root sees them)");
    }
    std::sort(entries.begin(), entries.end(), [](const NodeEntry& a, const NodeEntry& b) {
        return a.node != b.node ? a.node < b.node : a.pid < b.pid;
    });
    return entries;
}

int64_t node_entry_minutes_left(const NodeEntry& entry, int64_t now) {
    int64_t elapsed = now - entry.since;
    return entry.allowance - (elapsed > 0 ? elapsed / SECONDS_PER_MINUTE : 0);
}

int node_registry_print() {
    std::vector<std::string> unread;
    std::vector<NodeEntry> entries = node_registry_list(unread);
    int64_t now = int64_t(::time(nullptr));
    std::vector<std::vector<std::string>> rows = {
        {"NODE", "CALLER", "LINE", "SINCE", "LEFT", "PID", "SOCKET"}};
    for (const NodeEntry& e : entries)
        rows.push_back({std::to_string(e.node), e.caller.empty() ? "-" : e.caller,
                        e.line.empty() ? "-" : e.line, since_text(e.since, now),
                        std::to_string(node_entry_minutes_left(e, now)), std::to_string(e.pid),
                        e.socket});
    for (const std::string& note : unread)
        std::fprintf(stderr, "tavmer: not read: %s\n", note.c_str());
    if (entries.empty()) {
        std::string where;
        for (const std::string& dir : node_registry_listed_dirs())
            where += (where.empty() ? "" : ", ") + dir;
        std::printf("No door serves a view now (looked in %s).\n", where.c_str());
        return 1;
    }
    std::vector<size_t> widths(rows[0].size(), 0);
    for (const auto& row : rows)
        for (size_t i = 0; i < row.size(); ++i)
            widths[i] = std::max(widths[i], row[i].size());
    for (const auto& row : rows) {
        std::string line;
        for (size_t i = 0; i < row.size(); ++i) {
            bool right = i == 0 || i == 4 || i == 5;  // the numbers
            std::string cell = row[i];
            std::string pad(widths[i] - cell.size(), ' ');
            if (i + 1 == row.size())
                line += cell;
            else
                line += (right ? pad + cell : cell + pad) + "  ";
        }
        std::printf("%s\n", line.c_str());
    }
    return 0;
}

bool node_registry_socket_of(int node, std::string& socket, std::string& error) {
    std::vector<std::string> unread;
    std::vector<NodeEntry> found;
    for (const NodeEntry& entry : node_registry_list(unread))
        if (entry.node == node) found.push_back(entry);
    if (found.size() == 1) {
        socket = found[0].socket;
        return true;
    }
    if (found.empty()) {
        error = "no door serves a view on node " + std::to_string(node) +
                " now (tavmer --nodes lists those that do)";
        for (const std::string& note : unread)
            error += "; not read: " + note;
        return false;
    }
    error = "node " + std::to_string(node) + " is served by";
    for (size_t i = 0; i < found.size(); ++i)
        error += std::string(i == 0                  ? " "
                             : i + 1 == found.size() ? " and "
                                                     : ", ") +
                 "process " + std::to_string(found[i].pid) + " (" + found[i].socket + ")";
    error += ": attach by the socket's path";
    return false;
}

unsigned long long node_process_started(pid_t pid) {
    std::string stat;
    std::string path = "/proc/" + std::to_string(pid) + "/stat";
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    char buffer[PROC_STAT_READ_SIZE];
    ssize_t got = 0;
    while ((got = ::read(fd, buffer, sizeof buffer)) > 0) {
        stat.append(buffer, size_t(got));
        // The kernel gives the whole line to a read that has room for it:
        // a short read is the end, and asking again would only say so.
        if (size_t(got) < sizeof buffer) break;
    }
    ::close(fd);
    size_t paren = stat.rfind(')');
    if (paren == std::string::npos) return 0;
    // After the name: state is field 3, the start time field 22.
    size_t at = paren + 1;
    for (int number = 3; number <= 22; ++number) {
        at = stat.find_first_not_of(" \n", at);
        if (at == std::string::npos) return 0;
        if (number == 22) return std::strtoull(stat.c_str() + at, nullptr, 10);
        at = stat.find_first_of(" \n", at);
    }
    return 0;
}

}  // namespace pc::host
