// The DOS file rules on a Linux file system: backslashes separate like
// slashes, a part of a path not found exactly is found again without
// regard to case in its directory, and a file that is there but cannot be opened counts
// as present.
#include "pc/dos_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace pc {

namespace {

std::string dos_slashes(std::string_view path) {
    std::string out(path);
    for (char& c : out)
        if (c == '\\') c = '/';
    return out;
}

char dos_lower(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

// ASCII only: DOS names know no other case, and the locale must not matter.
bool dos_same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (dos_lower(a[i]) != dos_lower(b[i])) return false;
    return true;
}

bool dos_exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// The first entry of dir, in byte order, that matches name without regard
// to case; empty when there is none. Taking the first keeps the choice the
// same from run to run when a directory holds both spellings.
std::string dos_find_name(const std::string& dir, std::string_view name) {
    DIR* d = ::opendir(dir.c_str());
    if (!d) return {};
    std::string best;
    while (const dirent* entry = ::readdir(d)) {
        std::string_view candidate = entry->d_name;
        if (!dos_same_name(candidate, name)) continue;
        if (best.empty() || candidate < best) best = candidate;
    }
    ::closedir(d);
    return best;
}

}  // namespace

std::string dos_join(std::string_view dir, std::string_view name) {
    if (dir.empty()) return std::string(name);
    std::string path(dir);
    path += '/';
    path += name;
    return path;
}

// Each part of the path in turn, as DOS ignored case in every one: the
// part as written when it is there, else the first entry of the directory
// so far that matches it without regard to case. From the first part that
// is not found at all the rest stays as written.
std::string dos_resolve(std::string_view path) {
    std::string exact = dos_slashes(path);
    if (exact.empty() || dos_exists(exact)) return exact;
    std::string resolved = exact[0] == '/' ? "/" : "";
    size_t start = resolved.size();
    while (start < exact.size()) {
        size_t slash = exact.find('/', start);
        size_t end = slash == std::string::npos ? exact.size() : slash;
        std::string part = exact.substr(start, end - start);
        std::string dir = resolved.empty() ? "." : resolved;
        bool found = part.empty() || part == "." || part == ".." || dos_exists(resolved + part);
        if (!found) {
            std::string match = dos_find_name(dir, part);
            if (match.empty()) return resolved + exact.substr(start);
            part = match;
        }
        resolved += part;
        if (slash == std::string::npos) break;
        resolved += '/';
        start = slash + 1;
    }
    return resolved;
}

namespace {

// The open flags of a read mode ("rb", "r+b"); -1 for any other mode.
int dos_read_flags(const char* mode) {
    if (mode[0] != 'r') return -1;
    bool update = std::strchr(mode, '+') != nullptr;
    return (update ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_CLOEXEC;
}

}  // namespace

// Only a regular file opens. A directory is there but cannot be opened as
// a file, as under DOS; a FIFO, a terminal or a device of that name would
// hold the door in open() or feed it without end, so it cannot be opened
// either. O_NONBLOCK keeps the open itself from waiting for a writer.
FILE* dos_fopen(std::string_view path, const char* mode) {
    std::string resolved = dos_resolve(path);
    int flags = dos_read_flags(mode);
    if (flags < 0) return std::fopen(resolved.c_str(), mode);
    int fd = ::open(resolved.c_str(), flags);
    if (fd < 0) return nullptr;
    struct stat st = {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        int error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        ::close(fd);
        errno = error;
        return nullptr;
    }
    ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    FILE* f = ::fdopen(fd, mode);
    if (!f) ::close(fd);
    return f;
}

int dos_file_missing(std::string_view path) {
    // O_NONBLOCK keeps a FIFO of that name from holding the door up; for
    // files and directories it changes nothing.
    int fd = ::open(dos_resolve(path).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        ::close(fd);
        return 0;
    }
    return (errno == EACCES || errno == EPERM || errno == EISDIR) ? 0 : 1;
}

}  // namespace pc
