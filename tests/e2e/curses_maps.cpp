// Reading a process's mappings for curses, and a stand-in for it.
#include "e2e/curses_maps.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace e2e {

namespace fs = std::filesystem;

namespace {

// Tells from the text of /proc/PID/maps whether curses is loaded, where a file that cannot be
// opened gives an empty text, and sets up a temporary directory with a false libncursesw.so.6 for
// the loader to find first.
std::string maps_of(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/maps");
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

// False also when the maps could not be read, so a "no" counts only together with maps_readable.
bool maps_curses(pid_t pid) {
    std::string maps = maps_of(pid);
    return maps.find("libncurses") != std::string::npos ||
           maps.find("libtinfo") != std::string::npos;
}

bool maps_readable(pid_t pid) {
    return maps_of(pid).find("[stack]") != std::string::npos;
}

NoCurses::NoCurses(const std::string& stand_in) {
    std::string pattern = (fs::temp_directory_path() / "tavmer-no-curses-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's in place, so dir_ is set only afterwards.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    dir_ = pattern;
    fs::path library = fs::path(dir_) / "libncursesw.so.6";
    if (stand_in.empty())
        std::ofstream{library};
    else
        fs::copy_file(stand_in, library);
}

NoCurses::~NoCurses() {
    // With an error code remove_all reports failure without throwing, which a destructor must not
    // do.
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
}

std::string NoCurses::environment() const {
    return "LD_LIBRARY_PATH=" + dir_;
}

}  // namespace e2e
