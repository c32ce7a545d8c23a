// A machine that does nothing, for fuzz targets that run the door's pure
// pieces in-process: no line, no keys, a clock that stands still. An exit
// is a finding: no input may end a fuzz target's code.
#pragma once

#include <cstdlib>

#include "pc/machine.h"

class FuzzMachine : public pc::Machine {
  public:
    int32_t calendar_time() override { return 1798020000; }
    std::string time_of_day() override { return "10:00:00"; }
    uint32_t tick_count() override { return ++ticks_; }
    void idle() override {}
    void poll() override {}
    pc::Line* open_line(int) override { return nullptr; }
    int run_shell() override { return 0; }
    void set_break_ignored(bool) override {}
    void write_stdout(std::string_view) override {}
    [[noreturn]] void exit(int) override { std::abort(); }

    static void install_once() {
        static FuzzMachine machine;
        pc::install_machine(&machine);
    }

  private:
    uint32_t ticks_ = 0;
};
