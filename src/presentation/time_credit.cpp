// The time credit in the host BBS's drop record QELDOS.DAT: a 141-byte
// record whose 16-bit little-endian credit at offset 103 is read and
// written byte by byte; every other byte goes back as it was read.
#include "presentation/time_credit.h"

#include <cerrno>
#include <cstdio>
#include <string>

#include "caller/caller_info.h"
#include "pc/call_event.h"
#include "pc/dos_file.h"
#include "pc/path_error.h"
#include "pc/saturate.h"
#include "presentation/settings.h"
#include "sysop/time_watch.h"
#include "term/colors.h"
#include "term/output.h"

uint8_t host_record[HOST_RECORD_SIZE] = {};

namespace {

constexpr char HOST_RECORD_NAME[] = "QELDOS.DAT";

std::string host_record_path() {
    return pc::dos_join(caller_info.drop_dir.view(), HOST_RECORD_NAME);
}

void set_host_credit(int16_t credit) {
    uint16_t bits = uint16_t(credit);
    host_record[HOST_CREDIT_OFFSET] = uint8_t(bits & 0xFF);
    host_record[HOST_CREDIT_OFFSET + 1] = uint8_t(bits >> 8);
}

void show_credit(const char* ansi_format, const char* plain_format) {
    if (caller_info.ansi_enabled)
        std::snprintf(line_buf, sizeof line_buf, ansi_format, ansi_bright_cyan, ansi_bright_red,
                      host_credit(), ansi_bright_cyan);
    else
        std::snprintf(line_buf, sizeof line_buf, plain_format, host_credit());
    put_line(line_buf, PUT_NO_BELL, PUT_NEW_LINE);
}

}  // namespace

int16_t host_credit() {
    return int16_t(uint16_t(host_record[HOST_CREDIT_OFFSET]) |
                   uint16_t(host_record[HOST_CREDIT_OFFSET + 1]) << 8);
}

int read_host_record() {
    // dos_fopen, not a bare open: a directory of this name is no record,
    // as under DOS, instead of a record of zeros.
    FILE* file = pc::dos_fopen(host_record_path(), "rb");
    if (!file) return errno != 0 ? errno : EIO;
    // A short file leaves the rest of the record as it was (zero).
    std::fread(host_record, 1, sizeof host_record, file);
    std::fclose(file);
    return 0;
}

int write_host_record() {
    // Read and write, no create, no truncation: the file never ends up
    // shorter than it was, and bytes after the record are not touched.
    FILE* file = pc::dos_fopen(host_record_path(), "r+b");
    if (!file) return errno != 0 ? errno : EIO;
    errno = 0;
    size_t written = std::fwrite(host_record, 1, sizeof host_record, file);
    int write_error = errno;
    // The bytes reach the file only at the close, so its result counts.
    int closed = std::fclose(file);
    if (closed != 0) return errno != 0 ? errno : EIO;
    if (written != sizeof host_record) return write_error != 0 ? write_error : EIO;
    return 0;
}

void return_time_credit() {
    int read_failed = read_host_record();
    credit_timer(0);
    if (read_failed) {
        pc::path_error("cannot read the credit record", host_record_path(), read_failed);
        pc::call_event("credit not written: QELDOS.DAT cannot be read");
        put_error_line("Unable to Read QELDOS.DAT!");
        return;
    }
    show_credit("%sYour Time Credit Was: %s%d%s min.\r\n", "Your Time Credit Was: %d min.\r\n");
    caller_info.time_credit = pc::saturating_add16(caller_info.time_credit, 1);
    // Held at the 16-bit limits: a wrapped credit would corrupt the BBS's record.
    set_host_credit(pc::saturating_add16(host_credit(), caller_info.time_credit));
    if (int write_failed = write_host_record(); write_failed != 0) {
        pc::path_error("cannot write the credit record", host_record_path(), write_failed);
        pc::call_event("credit not written: QELDOS.DAT cannot be written");
        // The credit was not stored: say so rather than show a new credit
        // the BBS will never see.
        put_error_line("Unable to Write QELDOS.DAT!");
        return;
    }
    show_credit("%sYour New Time Credit Is: %s%d%s min.\r\n",
                "Your New Time Credit Is: %d min.\r\n");
    credit_applied = 1;
    pc::call_event("credit written: %d minutes, QELDOS.DAT credit %d", int(caller_info.time_credit),
                   int(host_credit()));
}
