// The files of a standard test node: the door configuration and DOOR.SYS
// in its long and short forms, each value overridable.
#pragma once

#include <string>
#include <vector>

#include "scenario.h"

// The door configuration, lines 1 to 9.
struct ConfigFields {
    std::string drop_dir = "drop";
    std::string bbs_name = "Test BBS";
    std::string pcboard = "0";
    std::string com_irq = "4";
    std::string com_base = "3E8";
    std::string menu_count = "3";
    std::string list_path = "LIST";
    std::string continue_prompt = "0";
    std::string credit_enabled = "0";
    std::string line_end = "\r\n";
};

std::string config_text(const ConfigFields& fields = {});

// DOOR.SYS: 52 lines of a typical remote ANSI caller on COM1, any line
// replaceable by its number (1-based), written in full or cut short.
class DoorSys {
  public:
    static constexpr int LONG_FORM_LINES = 52;

    DoorSys();
    DoorSys& set(int line, std::string value);
    const std::string& get(int line) const;
    // The first `lines` lines, each ended by line_end.
    std::string text(int lines = LONG_FORM_LINES, const std::string& line_end = "\r\n") const;

  private:
    std::vector<std::string> lines_;
};

// "WHAT line 1\r\n" to "WHAT line COUNT\r\n": a screen of known lines.
std::string numbered_lines(const std::string& what, int count);
// A shell stand-in that returns at once.
int quiet_shell();

// A node with the configuration and DOOR.SYS in the configured drop
// directory; screens and the list are the test's to add.
Node node_with(const ConfigFields& config = {}, const DoorSys& door_sys = {});
