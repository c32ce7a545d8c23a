// A temporary directory for a test: made under $TMPDIR (or /tmp), filled
// with files in subdirectories, read back, and removed with everything in
// it when the object goes.
#pragma once

#include <map>
#include <string>
#include <string_view>

class TempDir {
  public:
    TempDir();
    // Made under base instead of $TMPDIR.
    explicit TempDir(const std::string& base);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    // The absolute path of a relative one inside the directory.
    std::string at(std::string_view relative) const;

    // Writes a file (making its parent directories) and sets its mode.
    void write(std::string_view relative, std::string_view bytes, unsigned mode = 0644) const;
    void make_dir(std::string_view relative, unsigned mode = 0755) const;
    // One file's bytes; empty when it cannot be read.
    std::string read(std::string_view relative) const;
    // Every regular file below the directory, by relative path.
    std::map<std::string, std::string> read_all() const;

  private:
    std::string path_;
};

// False where permission bits do not keep a file from being read (root):
// tests of unreadable files skip themselves there.
bool temp_dir_modes_enforced();
