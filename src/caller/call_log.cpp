// The call log's lines: "2026-12-23 10:00:00 node 3 pid 4242: start ...".
#include "caller/call_log.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "caller/caller_info.h"
#include "caller/drop_file.h"
#include "pc/call_event.h"
#include "pc/diagnostic.h"
#include "pc/dos_file.h"
#include "pc/exit_codes.h"
#include "pc/log_file.h"
#include "pc/machine.h"
#include "pc/path_error.h"

std::string call_log_path;

namespace {

int log_fd = -1;
bool open_tried = false;
// A log that cannot be written (the host's file size limit, a full disk)
// is said once a call; its lines are tried all the same.
bool write_failure_told = false;
// Until the drop file is read the node is not known: such a line says
// "node -" (a failed start: the configuration, the drop file itself), so
// it is never taken for node 0, the number of a local or unknown node.
bool node_known = false;

// A caller's name comes from the drop file: control bytes in it must not
// break the line or reach the terminal of whoever reads the log.
std::string call_log_printable(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    return out;
}

// "node 3 pid 42: ", what every line has after its date and time.
std::string call_log_head() {
    return "node " + (node_known ? std::to_string(caller_info.node_number) : "-") + " pid " +
           std::to_string(long(::getpid())) + ": ";
}

// The line a crash signal writes is made again with what may have changed:
// the node, once known, and the local time's offset (summer time).
void call_log_arm_crash(int32_t calendar_time) {
    time_t when = calendar_time;
    tm local = {};
    localtime_r(&when, &local);
    pc::log_file_arm_crash(log_fd, call_log_head(), local.tm_gmtoff);
}

void call_log_write(std::string_view text) {
    call_log_arm_crash(pc::machine().calendar_time());
    int error = pc::log_file_append(log_fd, call_log_line(pc::machine().calendar_time(), text));
    if (error == 0 || write_failure_told) return;
    // Told first, so that the warning's own line for the log is not
    // another failure to tell.
    write_failure_told = true;
    pc::diagnostic(pc::severity::warning,
                   "tavmer: cannot write the call log " + pc::path_absolute(call_log_path) + ": " +
                       std::strerror(error) + "; the call goes on, its lines may be missing\n");
}

// Every diagnostic is in the log too: the one place a sysop reads for a
// node whose standard error is the caller's or nobody's.
void call_log_diagnostic(pc::severity level, std::string_view line) {
    (void)level;
    call_log_write(line);
}

// ", from 192.0.2.7:4000" when the line has a peer to name; nothing else.
std::string call_log_peer() {
    if (caller_info.local_mode) return {};
    std::string peer = pc::machine().line_peer();
    return peer.empty() ? peer : ", from " + peer;
}

const char* call_log_line_kind() {
    static std::string kind;
    kind = pc::machine().line_name();
    if (kind.empty()) kind = "COM" + std::to_string(caller_info.port_index + 1);
    if (caller_info.local_mode) kind = "local";
    return kind.c_str();
}

// What an ending says when its caller gave no reason.
const char* call_log_reason(int16_t code) {
    switch (code) {
        case 0:
            return "normal end";
        case pc::EXIT_LOST_CARRIER:
            return "carrier lost";
        case -1:
            return "list file failed";
        case 1:
            return "line could not be opened";
        default:
            return "ended";
    }
}

}  // namespace

std::string call_log_line(int32_t calendar_time, std::string_view text) {
    time_t when = calendar_time;
    tm local = {};
    localtime_r(&when, &local);
    char stamp[sizeof "YYYY-MM-DD HH:MM:SS"];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    std::string line = stamp;
    line += ' ';
    line += call_log_head();
    line += call_log_printable(text);
    line += '\n';
    return line;
}

void call_log_open() {
    if (call_log_path.empty() || open_tried) return;
    open_tried = true;
    log_fd = pc::log_file_open(call_log_path);
    if (log_fd < 0) {
        int error = errno;
        pc::diagnostic(pc::severity::warning,
                       "tavmer: cannot open the call log " + pc::path_absolute(call_log_path) +
                           ": " + pc::dos_error_text(error) + "; the call goes on without it\n");
        return;
    }
    pc::diagnostic_sink_install(call_log_diagnostic);
    call_log_arm_crash(pc::machine().calendar_time());
}

void call_log_node_known() {
    node_known = true;
    if (log_fd >= 0) call_log_arm_crash(pc::machine().calendar_time());
}

void call_log_start() {
    call_log_open();
    if (log_fd < 0) return;
    pc::call_event_install(call_log_write);
    std::string doubt = drop_file_doubt().empty() ? "" : "; " + drop_file_doubt();
    pc::call_event("start: %s, line %s, %d minutes left%s%s", caller_info.user_name.c_str(),
                   call_log_line_kind(), int(caller_info.minutes_left), call_log_peer().c_str(),
                   doubt.c_str());
}

void call_log_end(int16_t code) {
    if (!pc::call_event_wanted()) return;
    // A lost carrier overtakes whatever ending was under way when it came.
    const char* reason = pc::call_end_reason_text();
    if (reason[0] == '\0' || code == pc::EXIT_LOST_CARRIER) reason = call_log_reason(code);
    pc::call_event("end: %s, errorlevel %d", reason, code & 0xFF);
    pc::call_event_install(nullptr);
    pc::diagnostic_sink_install(nullptr);
    // The end is told: a signal from here on is no other ending.
    pc::log_file_arm_crash(-1, {}, 0);
    pc::log_file_close(log_fd);
    log_fd = -1;
}

void call_log_reset() {
    pc::call_event_install(nullptr);
    pc::diagnostic_sink_install(nullptr);
    pc::log_file_arm_crash(-1, {}, 0);
    pc::log_file_close(log_fd);
    log_fd = -1;
    open_tried = false;
    node_known = false;
    write_failure_told = false;
    call_log_path.clear();
}
