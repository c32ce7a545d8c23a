// Reads CHAIN.TXT. The format names no node (WWIV's line 32 is its network
// node, not the BBS's): the node is 0, as for a DOOR.SYS without record
// locking. The real name is the caller's name, the alias when it is
// empty, as in DOOR32.SYS. What the format does not carry is filled in as
// for DOOR32.SYS: no city, phones or time credit.
#include "caller/chain_txt.h"

#include <optional>
#include <string>

#include "caller/caller_info.h"
#include "caller/door32_sys.h"
#include "pc/saturate.h"
#include "pc/text_file.h"

namespace {

constexpr long CHAIN_SPEED_MAX = 65535;  // the speed fields' width
constexpr long CHAIN_PORT_MAX = 999;     // three digits, as DOOR.SYS's COMn
constexpr long SECONDS_PER_MINUTE = 60;
// Every line up to the COM port must be there; the sysop, the transfers
// and the port's speed after it are not in every host's file.
constexpr int CHAIN_LINES = 21;

struct ChainLine {
    long remote = 0;
    long port = 0;
};

// A speed as the speed fields hold it: the caller's held at their
// width; the line's 0 (left as the host set it) when it does not fit.
uint16_t chain_shown_speed(long long speed) {
    return uint16_t(speed > CHAIN_SPEED_MAX ? CHAIN_SPEED_MAX : speed);
}

uint16_t chain_line_speed(long long speed) {
    return uint16_t(speed > CHAIN_SPEED_MAX ? 0 : speed);
}

// Lines 1 to 16: the caller.
bool chain_caller(DropLines& reader, ChainLine& line) {
    long value = 0;
    if (!reader.number(value, 0, INT32_MAX)) return false;  // the record number
    std::string alias;
    if (!reader.line(alias)) return false;
    caller_info.user_name.assign(drop_trimmed(alias));
    std::string real_name;
    if (!reader.line(real_name)) return false;
    if (!drop_trimmed(real_name).empty()) caller_info.user_name.assign(drop_trimmed(real_name));
    for (int skipped = 4; skipped <= 7; ++skipped)  // call sign, age, sex, gold
        if (!reader.skip()) return false;
    std::string last_call;
    if (!reader.line(last_call)) return false;
    caller_info.last_call_date.assign(drop_trimmed(last_call));
    if (!reader.skip()) return false;  // the screen's columns
    if (!reader.number(value, 0, INT32_MAX)) return false;
    caller_info.screen_lines = pc::saturate_int16(value);
    if (!reader.number(value, INT16_MIN, INT32_MAX)) return false;
    caller_info.security_level = pc::saturate_int16(value);
    if (!reader.skip() || !reader.skip()) return false;  // co-sysop, sysop
    if (!reader.number(value, 0, 1)) return false;
    caller_info.ansi_enabled = int16_t(value);
    if (!reader.number(line.remote, 0, 1)) return false;
    if (!reader.number(value, INT32_MIN, INT32_MAX, true)) return false;
    caller_info.minutes_left = pc::saturate_int16(value / SECONDS_PER_MINUTE);
    return true;
}

// Line 20: the caller's speed, or KB at the console.
bool chain_speed(DropLines& reader) {
    std::string text;
    if (!reader.line(text)) return false;
    std::string word = drop_trimmed(text);
    if (word.size() == 2 && (word[0] == 'K' || word[0] == 'k') &&
        (word[1] == 'B' || word[1] == 'b'))
        return true;
    if (word.empty() || word.size() > 10 ||
        word.find_first_not_of("0123456789") != std::string::npos) {
        reader.fail(text, "is not a speed or KB");
        return false;
    }
    long long speed = std::stoll(word);
    caller_info.baud_rate = chain_shown_speed(speed);
    caller_info.locked_speed = chain_line_speed(speed);
    return true;
}

// Lines 17 to 31: the host, the line, the sysop and the transfers.
void chain_host(DropLines& reader, ChainLine& line) {
    long value = 0;
    for (int skipped = 17; skipped <= 19; ++skipped)  // gfiles, data, the log
        if (!reader.skip()) return;
    if (!chain_speed(reader)) return;
    if (!reader.number(line.port, 0, CHAIN_PORT_MAX)) return;
    if (!reader.skip()) return;  // the BBS's name
    std::string sysop;
    if (!reader.line(sysop)) return;
    // Only the first word, as DOOR.SYS's: the host calls its operator by it.
    if (!drop_first_word(sysop).empty()) caller_info.sysop_name.assign(drop_first_word(sysop));
    for (int skipped = 24; skipped <= 26; ++skipped)  // logon time, time on, K up
        if (!reader.skip()) return;
    if (!reader.number(value, 0, INT32_MAX)) return;
    caller_info.uploads = int32_t(value);
    if (!reader.skip()) return;  // K down
    if (!reader.number(value, 0, INT32_MAX)) return;
    caller_info.downloads = int32_t(value);
    if (!reader.skip()) return;  // parity
    // Line 31 (WWIV only): the port's own speed, the one the line is set to.
    if (!reader.number(value, 0, INT32_MAX)) return;
    caller_info.locked_speed = chain_line_speed(value);
}

}  // namespace

DropRead read_chain_txt(std::string_view /*path*/, pc::TextFileRead& found) {
    caller_info.user_name.clear();
    caller_info.user_city.clear();
    caller_info.user_password.clear();
    if (!found.file) return drop_open_failed(found.error);
    pc::TextFile& file = *found.file;
    drop_caller_defaults(0);  // the format has no node
    DropLines reader(file);
    ChainLine line;
    if (chain_caller(reader, line)) chain_host(reader, line);
    reader.require_lines(CHAIN_LINES, "the COM port");
    // Remote on a port: the caller is on that port's line.
    bool remote = line.remote == 1 && line.port > 0;
    caller_info.local_mode = remote ? 0 : 1;
    caller_info.port_index = remote ? int16_t(line.port - 1) : 0;
    return reader.result();
}
