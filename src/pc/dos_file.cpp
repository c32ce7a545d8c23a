// The DOS file rules on a Linux file system: backslashes separate like
// slashes, a part of a path not found exactly is found again without
// regard to case in its directory, and a file that is there but cannot be opened counts
// as present.
#include "pc/dos_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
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

}  // namespace

// ASCII only: DOS names know no other case, and the locale must not matter.
bool dos_same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (dos_lower(a[i]) != dos_lower(b[i])) return false;
    return true;
}

namespace {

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

namespace {

// Each part of the path in turn, as DOS ignored case in every one: the
// part as written when it is there, else the first entry of the directory
// so far that matches it without regard to case. From the first part that
// is not found at all the rest stays as written. A path that is there as
// written comes out as it went in (each part of it is there), only slower
// than the one look dos_resolve takes first.
std::string dos_resolve_parts(const std::string& exact) {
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

}  // namespace

std::string dos_resolve(std::string_view path) {
    std::string exact = dos_slashes(path);
    if (exact.empty() || dos_exists(exact)) return exact;
    return dos_resolve_parts(exact);
}

namespace {

// As many links in a row as the kernel follows.
constexpr int DOS_LINKS_MAX = 40;

// Why the last link was not followed, for dos_error_text.
std::string dos_link_refusal;

std::string dos_user_name(uid_t uid) {
    passwd entry = {};
    passwd* found = nullptr;
    char buffer[1024];
    std::string number = "uid " + std::to_string(long(uid));
    if (::getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) != 0 || found == nullptr)
        return number;
    return std::string(found->pw_name) + " (" + number + ")";
}

struct DosDir {
    int fd = -1;
    ~DosDir() {
        if (fd >= 0) ::close(fd);
    }
};

int dos_open_in(int dir, const std::string& name, int flags, mode_t mode, int depth);

// The link's own target, opened as the rule allows: the last part of the
// target is judged again in the directory it names.
int dos_open_target(int dir, const std::string& target, int flags, mode_t mode, int depth) {
    size_t slash = target.rfind('/');
    if (slash == std::string::npos) return dos_open_in(dir, target, flags, mode, depth);
    std::string name = target.substr(slash + 1);
    if (name.empty() || name == "." || name == "..")
        return ::openat(dir, target.c_str(), flags, mode);
    std::string parent = slash == 0 ? "/" : target.substr(0, slash);
    DosDir next;
    next.fd = ::openat(dir, parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (next.fd < 0) return -1;
    return dos_open_in(next.fd, name, flags, mode, depth);
}

// /proc's links (/proc/self/fd/N, and /dev/fd/N through them) are the
// kernel's own: their text is no path to follow, and nobody else can put
// one there.
bool dos_is_proc(int dir) {
    struct statfs fs = {};
    return ::fstatfs(dir, &fs) == 0 && fs.f_type == PROC_SUPER_MAGIC;
}

// The link itself is held (O_PATH) while it is judged and read, so one
// put in its place meanwhile is never the one followed.
int dos_open_in(int dir, const std::string& name, int flags, mode_t mode, int depth) {
    int fd = ::openat(dir, name.c_str(), flags | O_NOFOLLOW, mode);
    if (fd >= 0 || errno != ELOOP) return fd;
    if (dos_is_proc(dir)) return ::openat(dir, name.c_str(), flags, mode);
    if (depth >= DOS_LINKS_MAX) return -1;  // ELOOP, as the kernel says
    DosDir link;
    link.fd = ::openat(dir, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (link.fd < 0) return -1;
    struct stat link_st = {}, dir_st = {};
    if (::fstat(link.fd, &link_st) != 0 || ::fstat(dir, &dir_st) != 0) return -1;
    // Replaced by something else since the first look: look again.
    if (!S_ISLNK(link_st.st_mode)) return dos_open_in(dir, name, flags, mode, depth + 1);
    if (link_st.st_uid != ::geteuid() && link_st.st_uid != dir_st.st_uid) {
        dos_link_refusal = "a symbolic link of " + dos_user_name(link_st.st_uid) +
                           ", who is neither the door's user " + dos_user_name(::geteuid()) +
                           " nor the directory's owner " + dos_user_name(dir_st.st_uid) +
                           "; not followed";
        errno = DOS_LINK_REFUSED;
        return -1;
    }
    char target[PATH_MAX];
    ssize_t size = ::readlinkat(link.fd, "", target, sizeof target);
    if (size < 0) return -1;
    if (size_t(size) == sizeof target) {
        errno = ENAMETOOLONG;
        return -1;
    }
    return dos_open_target(dir, std::string(target, size_t(size)), flags, mode, depth + 1);
}

// The open flags of a read mode ("rb", "r+b"); -1 for any other mode.
int dos_read_flags(const char* mode) {
    if (mode[0] != 'r') return -1;
    bool update = std::strchr(mode, '+') != nullptr;
    return (update ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_CLOEXEC;
}

// The flags fopen gives a writing mode ("wb", "a+b").
int dos_write_flags(const char* mode) {
    bool update = std::strchr(mode, '+') != nullptr;
    int access = update ? O_RDWR : O_WRONLY;
    if (mode[0] == 'a') return access | O_CREAT | O_APPEND | O_CLOEXEC;
    return access | O_CREAT | O_TRUNC | O_CLOEXEC;
}

}  // namespace

int dos_open(const std::string& path, int flags, mode_t mode) {
    size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // A path that ends in a directory is no link's name.
    if (name.empty() || name == "." || name == "..") return ::open(path.c_str(), flags, mode);
    // Nearly every name is no link, and one open settles it. Only a link
    // (ELOOP under O_NOFOLLOW) needs its directory held while it is judged.
    int fd = ::open(path.c_str(), flags | O_NOFOLLOW, mode);
    if (fd >= 0 || errno != ELOOP) return fd;
    std::string parent = slash == std::string::npos ? "."
                         : slash == 0               ? "/"
                                                    : path.substr(0, slash);
    DosDir dir;
    dir.fd = ::open(parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir.fd < 0) return -1;
    return dos_open_in(dir.fd, name, flags, mode, 0);
}

std::string dos_error_text(int error) {
    if (error == DOS_LINK_REFUSED) return dos_link_refusal;
    return std::strerror(error);
}

bool dos_missing_error(int error) {
    return error != EACCES && error != EPERM && error != EISDIR && error != DOS_LINK_REFUSED;
}

namespace {

// A path to open as it is (no O_CREAT): tried as written first, which is
// how nearly every name is on disk, and looked up without regard to case
// only when that is not there. A name that is there as written is what
// dos_resolve would give too; one that is not needs no second look before
// its parts are looked up.
int dos_open_found(std::string_view path, int flags) {
    std::string exact = dos_slashes(path);
    int fd = dos_open(exact, flags);
    if (fd >= 0 || errno != ENOENT || exact.empty()) return fd;
    std::string resolved = dos_resolve_parts(exact);
    if (resolved == exact) {
        errno = ENOENT;
        return -1;
    }
    return dos_open(resolved, flags);
}

// Only a regular file opens. A directory is there but cannot be opened as
// a file, as under DOS; a FIFO, a terminal or a device of that name would
// hold the door in open() or feed it without end, so it cannot be opened
// either. O_NONBLOCK keeps the open itself from waiting for a writer; the
// file is read blocking. `found` says whether the name is there at all.
int dos_open_regular(std::string_view path, int flags, struct stat& st, bool& found) {
    int fd = dos_open_found(path, flags);
    found = fd >= 0 || !dos_missing_error(errno);
    if (fd < 0) return -1;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        int error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        ::close(fd);
        errno = error;
        return -1;
    }
    ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

// The most a read asks for when the file's size says less.
constexpr size_t DOS_READ_CHUNK = 4096;

// Up to max bytes, in reads as large as the file's size says it needs,
// until a read finds the end; 0 or the errno of a read that failed.
int dos_read_all(int fd, size_t expected, size_t max, std::string& bytes) {
    while (bytes.size() < max) {
        size_t have = bytes.size();
        size_t room =
            std::min(max - have, std::max(expected > have ? expected - have : 0, DOS_READ_CHUNK));
        bytes.resize(have + room);
        ssize_t got = ::read(fd, bytes.data() + have, room);
        bytes.resize(have + (got > 0 ? size_t(got) : 0));
        if (got < 0) return errno != 0 ? errno : EIO;
        if (got == 0) break;
    }
    return 0;
}

}  // namespace

FILE* dos_fopen(std::string_view path, const char* mode) {
    int flags = dos_read_flags(mode);
    if (flags < 0) {
        // A file to write is looked up first, so that the one there in
        // another case is written, not a new one beside it.
        int fd = dos_open(dos_resolve(path), dos_write_flags(mode), 0666);
        if (fd < 0) return nullptr;
        FILE* f = ::fdopen(fd, mode);
        if (!f) ::close(fd);
        return f;
    }
    struct stat st = {};
    bool found = false;
    int fd = dos_open_regular(path, flags, st, found);
    if (fd < 0) return nullptr;
    FILE* f = ::fdopen(fd, mode);
    if (!f) ::close(fd);
    return f;
}

int dos_file_missing(std::string_view path) {
    // O_NONBLOCK keeps a FIFO of that name from holding the door up; for
    // files and directories it changes nothing.
    // A link the rule does not follow is there, and cannot be opened.
    int fd = dos_open_found(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        ::close(fd);
        return 0;
    }
    return dos_missing_error(errno) ? 1 : 0;
}

DosFileRead dos_read_file(std::string_view path, size_t max) {
    DosFileRead file;
    struct stat st = {};
    bool found = false;
    int fd = dos_open_regular(path, dos_read_flags("rb"), st, found);
    file.missing = !found;
    if (fd < 0) {
        file.error = errno != 0 ? errno : EIO;
        return file;
    }
    file.error = dos_read_all(fd, size_t(st.st_size), max, file.bytes);
    ::close(fd);
    if (file.error != 0) file.bytes.clear();
    return file;
}

}  // namespace pc
