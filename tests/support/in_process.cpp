// The door run in-process: the reset of every layer's state, and the run.
#include "in_process.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "caller/call_log.h"
#include "caller/caller_info.h"
#include "caller/drop_file.h"
#include "door/door_exit.h"
#include "pc/ansi_console.h"
#include "pc/call_event.h"
#include "pc/charset_line.h"
#include "pc/diagnostic.h"
#include "pc/idle_deadline.h"
#include "pc/keyboard.h"
#include "pc/log_file.h"
#include "pc/machine.h"
#include "pc/screen.h"
#include "pc/std_streams.h"
#include "pc/video.h"
#include "presentation/door_main.h"
#include "presentation/settings.h"
#include "presentation/time_credit.h"
#include "serial/com.h"
#include "serial/com_state.h"
#include "serial/rx_ring.h"
#include "sim_machine.h"
#include "sysop/sysop_console.h"
#include "sysop/video_guard.h"
#include "temp_dir.h"
#include "term/call_end.h"
#include "term/caller_keys.h"
#include "term/charset_probe.h"
#include "term/page_check.h"

namespace {

namespace fs = std::filesystem;

// Whether some file or directory of the node lies below path.
bool in_process_holds_dir(const Node& node, const std::string& path) {
    std::string prefix = path + "/";
    for (const auto& [file, bytes] : node.files)
        if (file.compare(0, prefix.size(), prefix) == 0) return true;
    for (const auto& [dir, mode] : node.dirs)
        if (dir.compare(0, prefix.size(), prefix) == 0) return true;
    return false;
}

// One directory for every in-process run of this process: in memory
// (/dev/shm) where there is one, since a disk's file system may hold a
// rewritten file's close until its blocks are on the way.
const TempDir& in_process_dir() {
    static TempDir dir(access("/dev/shm", W_OK | X_OK) == 0 ? std::string("/dev/shm")
                       : std::getenv("TMPDIR") && *std::getenv("TMPDIR")
                           ? std::string(std::getenv("TMPDIR"))
                           : std::string("/tmp"));
    return dir;
}

bool in_process_same_file(const std::string& path, const std::string& bytes, unsigned mode) {
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st = {};
    bool same = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 07777) == mode &&
                size_t(st.st_size) == bytes.size();
    std::string now(bytes.size(), '\0');
    if (same) same = ::read(fd, now.data(), now.size()) == ssize_t(now.size()) && now == bytes;
    ::close(fd);
    return same;
}

// Everything below the directory that is no file or directory of the node.
// The entries are read with getdents64 into a buffer of our own: this runs
// before each of a thousand calls a second.
void in_process_remove_others(const std::string& dir, const std::string& relative,
                              const Node& node) {
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    std::vector<std::string> others;
    std::vector<std::string> subdirs;
    alignas(8) char buffer[4096];
    for (;;) {
        long got = ::syscall(SYS_getdents64, fd, buffer, sizeof buffer);
        if (got <= 0) break;
        for (long at = 0; at < got;) {
            const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
            at += entry->d_reclen;
            std::string name = entry->d_name;
            if (name == "." || name == "..") continue;
            std::string path = relative.empty() ? name : relative + "/" + name;
            bool is_dir = entry->d_type == DT_DIR;
            if (entry->d_type == DT_UNKNOWN) {
                struct stat st = {};
                is_dir = ::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                         S_ISDIR(st.st_mode);
            }
            bool wanted = is_dir ? node.dirs.count(path) != 0 || in_process_holds_dir(node, path)
                                 : node.files.count(path) != 0;
            if (!wanted)
                others.push_back(dir + "/" + name);
            else if (is_dir)
                subdirs.push_back(name);
        }
    }
    ::close(fd);
    std::error_code ignored;
    for (const std::string& other : others)
        fs::remove_all(other, ignored);
    for (const std::string& sub : subdirs)
        in_process_remove_others(dir + "/" + sub, relative.empty() ? sub : relative + "/" + sub,
                                 node);
}

// The node's files as the node says, rewriting only what differs: the
// door seldom writes a file, and a thousand runs a second should not pay
// for writing them all again.
void in_process_write_node(const Node& node) {
    const TempDir& dir = in_process_dir();
    in_process_remove_others(dir.path(), "", node);
    for (const auto& [path, mode] : node.dirs)
        dir.make_dir(path, 0755);
    for (const auto& [path, bytes] : node.files) {
        auto mode = node.modes.find(path);
        unsigned bits = mode == node.modes.end() ? 0644 : mode->second;
        if (!in_process_same_file(dir.at(path), bytes, bits)) dir.write(path, bytes, bits);
    }
    for (const auto& [path, mode] : node.dirs)
        dir.make_dir(path, mode);
}

}  // namespace

void door_state_reset() {
    // The machine layer.
    pc::kbd_clear();
    pc::machine_reset();
    pc::idle_deadline_forget();
    pc::diagnostic_sink_install(nullptr);
    pc::call_event_install(nullptr);
    pc::call_end_reason("");
    pc::charset_set(pc::charset::cp437);
    pc::log_file_arm_crash(-1, {}, 0);
    pc::video_set_handler(pc::video_bios);
    pc::video_set_text_rows(pc::VIDEO_TEXT_ROWS);
    pc::console_reset();
    pc::stdout_to_console(false);
    pc::screen() = pc::Screen{};
    // The driver.
    com_on_carrier_lost(nullptr);
    rx_ring_release();
    com_state = ComState{};
    // Output, keys and paging; the sysop's side.
    call_end_install(nullptr);
    caller_keys_reset();
    charset_probe_reset();
    paging_reset();
    guard_remove();
    sysop_console_reset();
    // The door and its presentation.
    call_log_reset();
    door_exit_reset();
    drop_option.clear();
    caller_info = CallerInfo{};
    list_file.reset();
    std::memset(host_record, 0, sizeof host_record);
    menu_count = 0;
    list_path.clear();
    continue_prompt = 0;
    credit_enabled = 0;
    credit_applied = 0;
    std::memset(line_buf, 0, sizeof line_buf);
}

ScenarioResult run_door_in_process(const Node& node, const Script& script, bool quick) {
    in_process_write_node(node);
    std::error_code ignored;
    fs::path previous = fs::current_path(ignored);
    fs::current_path(in_process_dir().path(), ignored);

    ScenarioResult result;
    {
        SimMachine machine(node, script, "");
        machine.run_in_process(!quick);
        machine.install();
        door_state_reset();
        std::vector<const char*> argv{"tavmer"};
        for (const std::string& arg : node.args)
            argv.push_back(arg.c_str());
        argv.push_back(nullptr);
        try {
            door_main(int(argv.size() - 1), argv.data());
        } catch (const SimRunOver&) {
        }
        result = machine.record();
        // While the machine is still there for whatever the reset touches.
        door_state_reset();
        pc::console_set_tap(nullptr);
    }
    pc::install_machine(nullptr);

    fs::current_path(previous, ignored);
    result.steps_total = int(script.steps.size());
    result.status = result.ended ? (result.exit_code & 0xff) : SCENARIO_STALL_STATUS;
    result.seconds = int32_t(result.virtual_ms / 1000);
    if (!quick) result.files = in_process_dir().read_all();
    return result;
}
