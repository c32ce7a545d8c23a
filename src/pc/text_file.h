// A text file read as DOS text mode reads it: CR LF (or LF alone) is one
// line end, delivered as '\n'; the byte Ctrl-Z ends the file. The file is
// read when it is opened, so rewinding is cheap and exact; the door's text
// files are small, and only their first TEXT_FILE_MAX_BYTES are read.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pc {

// No configuration, drop file or list comes near this; a file that does
// is read no further, so an endless one costs neither memory nor time.
constexpr size_t TEXT_FILE_MAX_BYTES = 1 << 20;

struct TextFileRead;

class TextFile {
  public:
    static constexpr int END = -1;

    // The file's text, translated; nothing when it cannot be opened (errno
    // says why).
    static std::optional<TextFile> open(std::string_view path);
    // The same, with whether the name is there at all: one look at the
    // file for a caller that tells a missing file from one that cannot
    // be read.
    static TextFileRead read(std::string_view path);
    // A text given directly (tests), translated the same way.
    static TextFile from_bytes(std::string_view bytes);

    // The next character, or END (which also sets the end-of-file flag).
    int get();
    // Puts the last character back (one step only).
    void unget();
    int peek() const;
    // True once a read has met the end of the file, as feof reports it.
    bool eof() const { return at_end_; }
    void rewind();

  private:
    std::string text_;
    size_t pos_ = 0;
    bool at_end_ = false;
    bool can_unget_ = false;  // the last get took a character
};

struct TextFileRead {
    std::optional<TextFile> file;
    // Why there is no file: the errno of the open or the read.
    int error = 0;
    // The name is not there at all, as dos_file_missing counts it.
    bool missing = false;
};

}  // namespace pc
