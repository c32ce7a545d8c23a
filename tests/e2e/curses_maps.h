// Whether a door has curses loaded, and a machine without a usable
// curses, for the end-to-end tests of the view's loading of ncursesw.
#pragma once

#include <sys/types.h>

#include <string>

namespace e2e {

// Whether the process has ncursesw or tinfo mapped (its /proc/PID/maps).
bool maps_curses(pid_t pid);
// Whether it has the process's maps to read at all.
bool maps_readable(pid_t pid);

// A directory whose libncursesw.so.6 is not curses, found ahead of the
// system's through LD_LIBRARY_PATH: an empty file (loading it fails), or
// a copy of another library (which has none of curses' names).
class NoCurses {
  public:
    explicit NoCurses(const std::string& stand_in = "");
    ~NoCurses();
    NoCurses(const NoCurses&) = delete;
    NoCurses& operator=(const NoCurses&) = delete;

    // LD_LIBRARY_PATH=DIR, for a command's environment.
    std::string environment() const;

  private:
    std::string dir_;
};

}  // namespace e2e
