// The files of a standard test node.
#include "node_files.h"

#include <stdexcept>

std::string config_text(const ConfigFields& f) {
    const std::string& e = f.line_end;
    return f.drop_dir + e + f.bbs_name + e + f.pcboard + e + f.com_irq + e + f.com_base + e +
           f.menu_count + e + f.list_path + e + f.continue_prompt + e + f.credit_enabled + e;
}

DoorSys::DoorSys()
    : lines_{
          "COM1:",            // 1 port
          "2400",             // 2 connect speed
          "8",                // 3 data bits
          "1",                // 4 node
          "19200",            // 5 locked speed
          "Y",                // 6 screen display
          "Y",                // 7 printer
          "Y",                // 8 page bell
          "Y",                // 9 caller alarm
          "John Caller",      // 10 user name
          "Springfield, ST",  // 11 city
          "555-123-4567",     // 12 home phone
          "555-765-4321",     // 13 business phone
          "SECRET",           // 14 password
          "30",               // 15 security level
          "12",               // 16 times on
          "12/22/26",         // 17 last call date
          "3600",             // 18 seconds left
          "60",               // 19 minutes left
          "GR",               // 20 graphics
          "24",               // 21 screen length
          "Y",                // 22 expert mode
          "1,2,3",            // 23 conferences
          "1",                // 24 conference exited from
          "12/31/99",         // 25 expiration date
          "1",                // 26 user record
          "Y",                // 27 default protocol
          "5",                // 28 uploads
          "17",               // 29 downloads
          "0",                // 30 daily download K
          "9999",             // 31 daily download limit
          "01/01/70",         // 32 birth date
          "bbs",              // 33 main directory
          "bbs/gen",          // 34 gen directory
          "Sam Sysop",        // 35 sysop name
          "Johnny",           // 36 alias
          "00:00",            // 37 event time
          "Y",                // 38 error correcting
          "Y",                // 39 ANSI supported
          "Y",                // 40 record locking
          "7",                // 41 default colour
          "0",                // 42 time credit
          "12/22/26",         // 43 last new files scan
          "09:00",            // 44 time of this call
          "08:00",            // 45 time of last call
          "99",               // 46 daily file limit
          "3",                // 47 files today
          "120",              // 48 uploaded K
          "540",              // 49 downloaded K
          "Nothing",          // 50 comment
          "0",                // 51 doors opened
          "0",                // 52 messages left
      } {}

DoorSys& DoorSys::set(int line, std::string value) {
    if (line < 1 || line > LONG_FORM_LINES) throw std::out_of_range("DOOR.SYS line");
    lines_[size_t(line - 1)] = std::move(value);
    return *this;
}

const std::string& DoorSys::get(int line) const {
    if (line < 1 || line > LONG_FORM_LINES) throw std::out_of_range("DOOR.SYS line");
    return lines_[size_t(line - 1)];
}

std::string DoorSys::text(int lines, const std::string& line_end) const {
    std::string out;
    for (int i = 0; i < lines && i < LONG_FORM_LINES; ++i)
        out += lines_[size_t(i)] + line_end;
    return out;
}

Node node_with(const ConfigFields& config, const DoorSys& door_sys) {
    Node node;
    node.config(config_text(config));
    node.door_sys(door_sys.text(), config.drop_dir);
    return node;
}

std::string numbered_lines(const std::string& what, int count) {
    std::string text;
    for (int i = 1; i <= count; ++i)
        text += what + " line " + std::to_string(i) + "\r\n";
    return text;
}

int quiet_shell() {
    return 0;
}
