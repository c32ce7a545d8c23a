// A temporary directory for a test, removed with its contents.
#include "temp_dir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

// Opens every directory below root to its owner, so that nothing a test
// made unreadable or unwritable keeps the tree from being read or removed.
void open_up(const fs::path& root) {
    // The error_code forms keep this from throwing, which matters because the destructor runs it.
    // A link's own status is read, so a link to a directory is neither changed nor entered.
    std::error_code error;
    if (!fs::is_directory(fs::symlink_status(root, error))) return;
    // Must come before the listing, which needs read and search permission on this directory.
    fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, error);
    for (fs::directory_iterator it(root, error), end; !error && it != end; it.increment(error))
        open_up(it->path());
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    // An unopenable file gives the same empty string as an empty one; read_tree probes first to
    // tell them apart.
    if (!in) return {};
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// root stays fixed while dir descends, so a file at root/a/b gets the key "a/b".
void read_tree(const fs::path& root, const fs::path& dir, std::map<std::string, std::string>& out) {
    std::error_code error;
    for (fs::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
        fs::file_status status = it->symlink_status(error);
        if (fs::is_directory(status)) {
            read_tree(root, it->path(), out);
        } else if (fs::is_regular_file(status)) {
            // A file that cannot be opened is left out of the map instead of appearing as empty.
            std::ifstream probe(it->path(), std::ios::binary);
            if (probe) out[fs::relative(it->path(), root).generic_string()] = read_file(it->path());
        }
    }
}

}  // namespace

namespace {

std::string temp_dir_base() {
    const char* base = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset; otherwise the directory would be made directly under "/".
    return base && *base ? base : "/tmp";
}

}  // namespace

TempDir::TempDir() : TempDir(temp_dir_base()) {}

TempDir::TempDir(const std::string& base) {
    std::string pattern = base + "/tavmer-XXXXXX";
    // mkdtemp overwrites the six X's in place, so pattern holds the real name only after this
    // call.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed for " + pattern);
    path_ = pattern;
}

TempDir::~TempDir() {
    open_up(path_);
    // A destructor must not throw, so a failed removal is silent.
    std::error_code error;
    fs::remove_all(path_, error);
}

std::string TempDir::at(std::string_view relative) const {
    return path_ + "/" + std::string(relative);
}

void TempDir::write(std::string_view relative, std::string_view bytes, unsigned mode) const {
    fs::path path = at(relative);
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    // Closing flushes the buffered bytes, so the check below also catches a late write error. The
    // mode is set last, since mode 0 would otherwise block the write.
    out.close();
    if (!out) throw std::runtime_error("cannot write " + path.string());
    ::chmod(path.c_str(), mode);
}

void TempDir::make_dir(std::string_view relative, unsigned mode) const {
    fs::path path = at(relative);
    // The mode goes to the last directory only; parents made here keep the default one.
    fs::create_directories(path);
    ::chmod(path.c_str(), mode);
}

std::string TempDir::read(std::string_view relative) const {
    return read_file(at(relative));
}

std::map<std::string, std::string> TempDir::read_all() const {
    std::map<std::string, std::string> files;
    read_tree(path_, path_, files);
    return files;
}

bool temp_dir_modes_enforced() {
    // Probed once per process; later calls return the stored answer.
    static const bool enforced = [] {
        TempDir dir;
        dir.write("locked", "x", 0);
        int fd = ::open(dir.at("locked").c_str(), O_RDONLY);
        if (fd >= 0) ::close(fd);
        return fd < 0;
    }();
    return enforced;
}
