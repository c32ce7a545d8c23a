// Loading ncursesw when a view starts and finding its names.
#include "pc/host/view/curses_calls.h"

#include <dlfcn.h>

#include <string>

namespace pc::host {

namespace {

// The soname, not the development link: what the package depends on.
// Its names in libtinfo are found through it, as its dependency.
constexpr char CURSES_LIBRARY[] = "libncursesw.so.6";

CursesCalls curses_calls;
bool curses_calls_found = false;

template <typename T>
bool curses_find(void* library, const char* name, T& slot, std::string& why) {
    void* found = dlsym(library, name);
    if (found == nullptr) {
        why = std::string(CURSES_LIBRARY) + " has no " + name;
        return false;
    }
    slot = reinterpret_cast<T>(found);
    return true;
}

bool curses_find_all(void* library, CursesCalls& calls, std::string& why) {
// The member and the name it is found by are one word.
#define CURSES_FIND(name) curses_find(library, #name, calls.name, why)
    return CURSES_FIND(newterm) && CURSES_FIND(set_term) && CURSES_FIND(delscreen) &&
           CURSES_FIND(endwin) && CURSES_FIND(tigetstr) && CURSES_FIND(raw) &&
           CURSES_FIND(noecho) && CURSES_FIND(nonl) && CURSES_FIND(intrflush) &&
           CURSES_FIND(keypad) && CURSES_FIND(nodelay) && CURSES_FIND(set_escdelay) &&
           CURSES_FIND(resize_term) && CURSES_FIND(has_colors) && CURSES_FIND(start_color) &&
           CURSES_FIND(init_pair) && CURSES_FIND(setcchar) && CURSES_FIND(mvadd_wch) &&
           CURSES_FIND(mvaddnstr) && CURSES_FIND(attrset) && CURSES_FIND(move) &&
           CURSES_FIND(clrtoeol) && CURSES_FIND(clear) && CURSES_FIND(erase) &&
           CURSES_FIND(curs_set) && CURSES_FIND(refresh) && CURSES_FIND(wget_wch) &&
           CURSES_FIND(key_defined) && CURSES_FIND(define_key) && CURSES_FIND(stdscr) &&
           CURSES_FIND(LINES) && CURSES_FIND(COLS) && CURSES_FIND(COLORS) &&
           CURSES_FIND(COLOR_PAIRS);
#undef CURSES_FIND
}

}  // namespace

const CursesCalls* curses_calls_load(std::string& why) {
    if (curses_calls_found) return &curses_calls;
    // Every name bound now: one missing later would end the door.
    void* library = dlopen(CURSES_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* error = dlerror();
        why = error != nullptr ? error : CURSES_LIBRARY;
        return nullptr;
    }
    CursesCalls calls = {};
    if (!curses_find_all(library, calls, why)) {
        dlclose(library);
        return nullptr;
    }
    // Kept loaded for the rest of the process: the view may come up again.
    curses_calls = calls;
    curses_calls_found = true;
    return &curses_calls;
}

}  // namespace pc::host
