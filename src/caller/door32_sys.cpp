// Reads DOOR32.SYS, one value a line: comm type, handle, speed, BBS id,
// record number, real name, alias, security, minutes left, emulation and
// node. What the format does not carry gets a default that behaves like a
// plain caller's DOOR.SYS: a 24-line screen, nothing uploaded, no credit.
#include "caller/door32_sys.h"

#include <cstring>
#include <optional>

#include "caller/caller_info.h"
#include "caller/drop_reader.h"
#include "pc/machine.h"
#include "pc/saturate.h"
#include "pc/text_file.h"

namespace {

constexpr long DOOR32_EMULATION_MAX = 4;  // 1 to 4: ANSI, Avatar, RIP, max graphics
constexpr long DOOR32_SPEED_MAX = 65535;  // the speed field's width

}  // namespace

void drop_caller_defaults(int16_t node) {
    caller_info.local_mode = 1;
    caller_info.port_index = 0;
    caller_info.baud_rate = 0;
    caller_info.locked_speed = 0;
    caller_info.screen_lines = DOOR32_SCREEN_LINES;
    caller_info.sysop_name.assign(DOOR32_SYSOP_NAME);
    caller_info.node_number = node;
}

namespace {

void door32_defaults() {
    caller_info.local_mode = 1;
    caller_info.port_index = 0;
    caller_info.screen_lines = DOOR32_SCREEN_LINES;
    caller_info.sysop_name.assign(DOOR32_SYSOP_NAME);
    // The line is as the host set it up: no speed is programmed.
    caller_info.locked_speed = 0;
}

// Lines 1 to 3: the comm type, the handle and the speed. Any handle is
// read, a negative one too: hosts that give the door its line another way
// write -1 there, and only the machine knows whether the handle is used.
void door32_line(DropLines& reader, long& comm_type, std::optional<long>& handle) {
    if (!reader.number(comm_type, DOOR32_LOCAL, DOOR32_TELNET)) return;
    caller_info.local_mode = comm_type == DOOR32_LOCAL ? 1 : 0;
    long value = 0;
    if (!reader.number(value, INT32_MIN, INT32_MAX)) return;
    handle = value;
    long speed = 0;
    if (reader.number(speed, 0, INT32_MAX))
        caller_info.baud_rate = uint16_t(speed > DOOR32_SPEED_MAX ? DOOR32_SPEED_MAX : speed);
}

// Lines 4 to 11: the BBS and the caller.
void door32_caller(DropLines& reader) {
    long value = 0;
    if (!reader.skip()) return;                       // the BBS's name and version
    if (!reader.number(value, 0, INT32_MAX)) return;  // the user's record number
    std::string real_name;
    if (!reader.line(real_name)) return;
    caller_info.user_name.assign(real_name);
    std::string alias;
    if (!reader.line(alias)) return;
    if (real_name.empty()) caller_info.user_name.assign(alias);
    if (!reader.number(value, INT16_MIN, INT32_MAX)) return;
    caller_info.security_level = pc::saturate_int16(value);
    if (!reader.number(value, INT32_MIN, INT32_MAX)) return;
    caller_info.minutes_left = pc::saturate_int16(value);
    if (!reader.number(value, 0, DOOR32_EMULATION_MAX)) return;
    caller_info.ansi_enabled = value == 0 ? 0 : 1;
    if (!reader.number(value, 0, INT16_MAX)) return;
    caller_info.node_number = int16_t(value);
}

// A local call that names the caller's open line (WWIV writes comm type 0
// with the caller's socket on line 2) would be a call nobody sees, holding
// the node until a signal: a start failure that says what to do instead.
void door32_local_handle(DropLines& reader, std::optional<long> handle) {
    if (!handle || *handle < 0 || *handle > INT32_MAX) return;
    // The reader on its own (a tool, a test) has no machine to ask.
    pc::Machine* machine = pc::installed_machine();
    if (!machine || !machine->handle_is_a_callers_line(int(*handle))) return;
    reader.result().ok = false;
    reader.result().error = "line 1 says a local caller, but line 2 names descriptor " +
                            std::to_string(*handle) +
                            ", the caller's open line: give --line, or use DOOR.SYS";
}

// A caller on a line hands the machine the line's descriptor; a file cut
// off before the handle offers none (-1), which only a machine whose
// command line named the line accepts.
void door32_handle(DropLines& reader, long comm_type, std::optional<long> handle) {
    if (!reader.result().ok) return;
    if (comm_type == DOOR32_LOCAL) {
        door32_local_handle(reader, handle);
        return;
    }
    int error =
        pc::machine().use_caller_handle(int(handle.value_or(-1)), comm_type == DOOR32_TELNET);
    if (error == 0) return;
    reader.result().ok = false;
    reader.result().error = "handle " + (handle ? std::to_string(*handle) : std::string("(none)")) +
                            " is not an open descriptor: " + std::strerror(error);
}

}  // namespace

DropRead read_door32_sys(std::string_view /*path*/, pc::TextFileRead& found) {
    caller_info.user_name.clear();
    caller_info.user_city.clear();
    caller_info.user_password.clear();
    if (!found.file) return drop_open_failed(found.error);
    pc::TextFile& file = *found.file;
    door32_defaults();
    DropLines reader(file);
    long comm_type = DOOR32_LOCAL;
    std::optional<long> handle;
    door32_line(reader, comm_type, handle);
    door32_caller(reader);
    door32_handle(reader, comm_type, handle);
    return reader.result();
}
