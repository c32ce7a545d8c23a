// Reads the configuration header, lines 1 to 5, into the caller record.
#include "caller/door_config.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

#include "caller/caller_info.h"
#include "caller/text_scan.h"
#include "pc/machine.h"
#include "pc/path_error.h"
#include "pc/std_streams.h"

namespace {

// Line 1: one word, so a comment may follow the directory.
void door_config_drop_dir(pc::TextFile& config) {
    std::string word;
    if (scan_word(config, word)) caller_info.drop_dir.assign(word);
    scan_rest_of_line(config);
}

// Line 2: the whole line is the name, blanks included.
void door_config_bbs_name(pc::TextFile& config) {
    scan_text_line(config, caller_info.bbs_name);
}

// Line 3: any number but 0 marks a PCBoard host.
void door_config_pcboard(pc::TextFile& config) {
    long value = 0;
    scan_decimal(config, value);
    // The number is a 16-bit int on the format's side, so 65536 reads as 0.
    if (static_cast<int16_t>(value) != 0) caller_info.pcboard_mode = 1;
    scan_rest_of_line(config);
}

// Line 4: the IRQ of COM3 and COM4.
void door_config_irq(pc::TextFile& config) {
    long value = 0;
    // A 16-bit field: a number beyond it wraps.
    if (scan_decimal(config, value)) caller_info.com_irq = static_cast<int16_t>(value);
    scan_rest_of_line(config);
}

// Line 5: the I/O base of COM3 and COM4, in hexadecimal.
void door_config_base(pc::TextFile& config) {
    unsigned long value = 0;
    // A 16-bit field: a number beyond it wraps.
    if (scan_hex(config, value)) caller_info.com_base = static_cast<uint16_t>(value);
    scan_rest_of_line(config);
}

}  // namespace

void door_cannot_read(const char* name, std::string_view what, std::string_view path, int error,
                      std::string_view hint) {
    pc::stdout_printf("\n\nCould Not Read %s\n", name);
    pc::path_error(what, path, error);
    // For whoever started the door, not for the call log.
    if (!hint.empty()) pc::machine().write_diagnostic(pc::severity::notice, hint);
    pc::machine().exit(1);
    std::abort();  // a machine's exit does not come back
}

void read_door_config_header(pc::TextFile& config) {
    door_config_drop_dir(config);
    door_config_bbs_name(config);
    door_config_pcboard(config);
    door_config_irq(config);
    door_config_base(config);
}

pc::TextFile read_door_config(const char* path) {
    std::optional<pc::TextFile> config = pc::TextFile::open(path);
    // Most often the door was started by hand without its arguments: the
    // message says where the help is.
    if (!config)
        door_cannot_read(path, "cannot read the configuration", path, errno,
                         "tavmer: the options and where each file is looked for: tavmer --help\n");
    read_door_config_header(*config);
    return std::move(*config);
}
