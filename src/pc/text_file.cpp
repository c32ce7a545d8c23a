// Text files as DOS text mode reads them, translated once when opened.
#include "pc/text_file.h"

#include <algorithm>
#include <cstdio>

#include "pc/ascii.h"
#include "pc/dos_file.h"

namespace pc {

namespace {

constexpr size_t TEXT_READ_CHUNK = 4096;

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
    FILE* f = dos_fopen(path, "rb");
    if (!f) return std::nullopt;
    std::string bytes;
    char chunk[TEXT_READ_CHUNK];
    size_t got;
    while (bytes.size() < TEXT_FILE_MAX_BYTES &&
           (got = std::fread(chunk, 1, std::min(sizeof chunk, TEXT_FILE_MAX_BYTES - bytes.size()),
                             f)) > 0)
        bytes.append(chunk, got);
    // A file that fails half way is not a shorter file.
    bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) return std::nullopt;
    return from_bytes(bytes);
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
