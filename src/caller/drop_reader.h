// What every drop-file reader has in common: the one result they all give
// back, and the line-at-a-time reading of the formats that hold one value
// a line (DOOR32.SYS, DORINFOn.DEF, CHAIN.TXT), with the same rules for a
// line, a number and a bad value.
#pragma once

#include <string>
#include <string_view>

#include "pc/text_file.h"

// The outcome of reading a drop file into caller_info, the same for every
// format. A file that could not be opened has open_error set (an errno);
// one that was read but holds a bad value has error set ("line 9 ("lots")
// is not a number"). Either way ok is false and the door does not start.
struct DropRead {
    bool ok = true;
    int open_error = 0;
    std::string error;
    // The file read, but looks like a file of another kind (a sysop's wrong
    // choice of drop file type): what to tell him. The call goes on as the
    // file says.
    std::string doubt;
};

// A reader: fills caller_info from the file at the path, as it was found
// (read, or why it could not be).
using DropReaderFunction = DropRead (*)(std::string_view path, pc::TextFileRead& found);
// Reads the file at the path and hands it to the reader.
DropRead drop_read(DropReaderFunction reader, std::string_view path);

// The longest part of a line a reader keeps; the rest of a longer line is
// read and dropped, so a line is always one line, however long.
constexpr size_t DROP_LINE_KEPT = 255;

// Reads a one-value-a-line file. A line ends at LF or CR LF (the text
// file's reading makes them one) with a stray CR before it dropped too;
// the file ends at its end or at a Ctrl-Z. Line numbers count from 1.
class DropLines {
  public:
    explicit DropLines(pc::TextFile& file) : file_(file) {}

    // The next line without its line end; false at the end of the file
    // (and after a bad value: a failed read reads no further).
    bool line(std::string& text);
    // The next line, one number with blanks around it and an optional
    // sign, within low and high. False at the end of the file; a line that
    // is no number, or one out of range, fails the read. With
    // fraction_allowed a decimal fraction may follow ("2225.78"); it is
    // dropped.
    bool number(long& value, long low, long high, bool fraction_allowed = false);
    // A line passed over unread.
    bool skip();
    // Fails the read at the current line, unless it has failed already.
    void fail(const std::string& text, const char* why);
    // Fails the read when the file ended before line `count`, the last one
    // a call cannot start without (`what` names it).
    void require_lines(int count, const char* what);

    int line_number() const { return line_number_; }
    DropRead& result() { return result_; }

  private:
    pc::TextFile& file_;
    int line_number_ = 0;
    DropRead result_;
};

// A line as a message quotes it: control bytes as '?', a long line cut.
std::string drop_quoted(std::string_view text);
// Blanks and tabs off both ends.
std::string drop_trimmed(std::string_view text);
// The first word of a text (blank- or tab-separated); empty for none.
std::string drop_first_word(std::string_view text);
// The result of a file that could not be opened, from its errno.
DropRead drop_open_failed(int error);
