// The door on a fast clock: a wrapper script, written once per test
// process, that preloads libfaketime and execs the door.
#include "e2e/fast_clock.h"

#include <glob.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace e2e {

namespace {

int clocks_alive = 0;

// The plain flavour: the thread-safe one blocks the signals around every
// clock read, two system calls that would slow a screen (which reads the
// clock as it goes) far more than the clock speeds it up. With a start
// offset and a rate, a faked clock needs nothing but what the library set
// up as it was loaded, so the door's threads can share the plain one.
std::string faketime_library() {
    if (const char* named = getenv("TAVMER_FAKETIME_LIBRARY")) return named;
    const char* patterns[] = {"/usr/lib/*/faketime/libfaketime.so.1",
                              "/usr/lib*/faketime/libfaketime.so.1",
                              "/usr/local/lib/faketime/libfaketime.so.1"};
    for (const char* pattern : patterns) {
        glob_t found = {};
        bool any = glob(pattern, 0, nullptr, &found) == 0 && found.gl_pathc > 0;
        std::string path = any ? found.gl_pathv[0] : "";
        globfree(&found);
        if (!path.empty()) return path;
    }
    return "";
}

const std::string& library() {
    static const std::string path = [] {
        std::string found = faketime_library();
        if (found.empty())
            std::fprintf(stderr,
                         "e2e: libfaketime not found; the door's clock runs at real speed\n");
        return found;
    }();
    return path;
}

// Files keep the times the file system gave them (NO_FAKE_STAT); the sanitizer
// build's runtime is content not to come first in the door's libraries.
std::string wrapper_text() {
    return "#!/bin/sh\n"
           "LD_PRELOAD='" +
           library() +
           "'${LD_PRELOAD:+:$LD_PRELOAD}\n"
           "FAKETIME='+0 x" +
           std::to_string(FAST_CLOCK_RATE) +
           "'\n"
           "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0\n"
           "export LD_PRELOAD FAKETIME ASAN_OPTIONS NO_FAKE_STAT=1 FAKETIME_DISABLE_SHM=1\n"
           "exec '" TAVMER_BINARY "' \"$@\"\n";
}

// In a directory every user may read, for a door run as another user.
struct Wrapper {
    std::string dir;
    std::string path;
    Wrapper() {
        std::string pattern = "/tmp/tavmer-fast-clock-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) return;
        dir = pattern;
        chmod(dir.c_str(), 0755);
        std::string file = dir + "/tavmer";
        std::ofstream(file) << wrapper_text();
        chmod(file.c_str(), 0755);
        path = file;
    }
    ~Wrapper() {
        std::error_code ignored;
        if (!dir.empty()) std::filesystem::remove_all(dir, ignored);
    }
};

const std::string& wrapper() {
    static const Wrapper made;
    return made.path;
}

}  // namespace

FastClock::FastClock() {
    ++clocks_alive;
}

FastClock::~FastClock() {
    --clocks_alive;
}

int FastClock::rate() const {
    return library().empty() || wrapper().empty() ? 1 : FAST_CLOCK_RATE;
}

std::chrono::milliseconds FastClock::real(std::chrono::milliseconds door_time) const {
    return (door_time + std::chrono::milliseconds(rate() - 1)) / rate();
}

std::chrono::milliseconds FastClock::door(std::chrono::nanoseconds real_time) const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(real_time * rate());
}

void fast_clock_forget(pid_t door) {
    std::string pid = std::to_string(door);
    std::error_code ignored;
    std::filesystem::remove("/dev/shm/faketime_shm_" + pid, ignored);
    std::filesystem::remove("/dev/shm/sem.faketime_sem_" + pid, ignored);
}

const std::string& door_binary() {
    static const std::string binary = TAVMER_BINARY;
    if (clocks_alive == 0 || library().empty() || wrapper().empty()) return binary;
    return wrapper();
}

}  // namespace e2e
