// Text files as DOS text mode reads them, translated once when opened.
#include "pc/text_file.h"

#include <cerrno>

#include "pc/ascii.h"
#include "pc/dos_file.h"

namespace pc {

namespace {

// CR LF and a lone LF are one line end; a lone CR is kept as it is; the
// first Ctrl-Z ends the text.
std::string text_translate(std::string_view bytes) {
    size_t end = bytes.find(char(ASCII_SUB));
    if (end != std::string_view::npos) bytes = bytes.substr(0, end);
    std::string text;
    text.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
        text += bytes[i];
    }
    return text;
}

}  // namespace

std::optional<TextFile> TextFile::open(std::string_view path) {
    TextFileRead found = read(path);
    if (!found.file) errno = found.error;
    return std::move(found.file);
}

// A file that fails half way is not a shorter file: it is no file.
TextFileRead TextFile::read(std::string_view path) {
    DosFileRead bytes = dos_read_file(path, TEXT_FILE_MAX_BYTES);
    TextFileRead found;
    found.error = bytes.error;
    found.missing = bytes.missing;
    if (bytes.error == 0) found.file = from_bytes(bytes.bytes);
    return found;
}

TextFile TextFile::from_bytes(std::string_view bytes) {
    TextFile file;
    file.text_ = text_translate(bytes);
    return file;
}

int TextFile::get() {
    if (pos_ >= text_.size()) {
        at_end_ = true;
        can_unget_ = false;
        return END;
    }
    can_unget_ = true;
    return static_cast<unsigned char>(text_[pos_++]);
}

// Only a character really taken can be put back: after END there is
// nothing to return, as ungetc(EOF) does nothing.
void TextFile::unget() {
    if (!can_unget_) return;
    --pos_;
    can_unget_ = false;
    at_end_ = false;
}

int TextFile::peek() const {
    return pos_ < text_.size() ? static_cast<unsigned char>(text_[pos_]) : END;
}

void TextFile::rewind() {
    pos_ = 0;
    at_end_ = false;
    can_unget_ = false;
}

}  // namespace pc
