// Writing one screen file to both sides, byte for byte, paged. The file
// is read in blocks and written in runs, each followed by the abort poll,
// so a key stops the display where it would at the next byte.
// The display lasts until the caller has what it wrote: his keys until
// then are the display's, and none is left for the prompt after it.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "caller/caller_info.h"
#include "pc/ascii.h"
#include "pc/dos_file.h"
#include "pc/keyboard.h"
#include "pc/machine.h"
#include "serial/com.h"
#include "term/caller_keys.h"
#include "term/colors.h"
#include "term/input_watch.h"
#include "term/keys.h"
#include "term/output.h"
#include "term/page_check.h"
#include "term/show_file.h"

namespace {

constexpr int MARKER_NO_PAGING = '{';
constexpr int MARKER_ANY_KEY = '@';

// The ANSI version of a screen is its name with G appended, used when the
// caller has ANSI and that file is there.
std::string choose_screen(const char* name) {
    if (caller_info.ansi_enabled) {
        std::string ansi_name = std::string(name) + "G";
        if (!file_missing(ansi_name.c_str())) return ansi_name;
    }
    return name;
}

bool abort_key(int16_t key) {
    return key == CTRL_K || key == CTRL_X;
}

// The raw poll while a file is written: no hotkeys, no letter rule, no
// time check. A key typed at either side is taken and dropped (a NUL from
// the caller too), the abort keys used up by the abort. A waiting key of
// the sysop's without an ASCII code is a hotkey: it is left for the
// line-end check or the prompt, and until then the caller's side is not
// looked at either.
// Returns true when the display is to be aborted.
[[gnu::noinline]] bool take_keys(bool local_waiting, const pc::Key& local) {
    bool abort = false;
    if (local_waiting) {
        if (local.ascii == 0) return false;
        abort = abort_key(read_local_key());
    }
    if (!caller_info.local_mode && caller_key_waiting())
        abort = abort_key(caller_key_take()) || abort;
    return abort;
}

// After every byte: kept to two looks while nobody types.
inline bool poll_abort() {
    pc::Key local;
    bool local_waiting = pc::kbd_status(local);
    if (!local_waiting && (caller_info.local_mode || !caller_key_waiting())) return false;
    return take_keys(local_waiting, local);
}

// Ends the display at an abort key: nothing the line has not sent yet goes.
void abort_display() {
    com_tx_purge();
    line_count = 0;
    new_lines(1);
}

// The screen file, a block at a time. The file is closed however the
// display ends, an ending of the call half way through included (the
// whole-door fuzzer runs many calls in one process).
struct ScreenReader {
    FILE* file = nullptr;
    uint8_t block[SCREEN_BUFFER_SIZE];
    size_t length = 0;
    size_t next = 0;
    ScreenReader() = default;
    ScreenReader(const ScreenReader&) = delete;
    ScreenReader& operator=(const ScreenReader&) = delete;
    ~ScreenReader() {
        if (file) std::fclose(file);
    }
};

int reader_next(ScreenReader& r) {
    if (r.next == r.length) {
        r.length = std::fread(r.block, 1, sizeof r.block, r.file);
        r.next = 0;
        if (r.length == 0) return EOF;
    }
    return r.block[r.next++];
}

void reader_rewind(ScreenReader& r) {
    std::rewind(r.file);
    r.length = r.next = 0;
}

void apply_first_byte(int c) {
    if (c == EOF) return;
    if (c == MARKER_NO_PAGING) {
        paging_on = 0;
    } else if (c == MARKER_ANY_KEY) {
        prompt_style = PROMPT_ANY_KEY;
    } else {
        // Ctrl-Z is skipped wherever it stands, the first byte too.
        if (c != pc::ASCII_SUB) put_char_paged(uint8_t(c));
        prompt_style = PROMPT_MORE_REDISPLAY;
    }
}

// Bytes of the block are waiting; false at the end of the file.
bool reader_fill(ScreenReader& r) {
    if (r.next < r.length) return true;
    r.length = std::fread(r.block, 1, sizeof r.block, r.file);
    r.next = 0;
    return r.length > 0;
}

// Nobody has typed: the poll after a byte would find nothing, unless a
// key comes while the byte is written.
bool keys_quiet() {
    return pc::kbd_queue_empty() && (caller_info.local_mode || !caller_key_waiting());
}

// The most bytes that may go before the next poll: one while a key
// waits, else as many as the machine would skip polls and one more.
size_t run_most(bool polled) {
    if (!polled) return SIZE_MAX;
    if (!keys_quiet()) return 1;
    return size_t(pc::machine().polls_skippable()) + 1;
}

// The bytes from here that go as one run: up to a line end (whose page
// check may end the display) and never a Ctrl-Z. 0 when the first is one.
size_t run_length(const uint8_t* bytes, size_t most) {
    const void* line_end = std::memchr(bytes, pc::ASCII_LF, most);
    size_t count = line_end ? size_t(static_cast<const uint8_t*>(line_end) - bytes) + 1 : most;
    const void* sub = std::memchr(bytes, pc::ASCII_SUB, count);
    return sub ? size_t(static_cast<const uint8_t*>(sub) - bytes) : count;
}

// A run that ends a line goes on over the whole lines after it whose line
// end's check would only count them (page_quiet_lines), as far as the
// polls the machine would skip reach: one a byte, and each line end's
// check and the poll after it one more each. `most` is the polls that
// may pass and one more; `passed` says how many line ends were gone over.
size_t run_over_quiet_lines(const uint8_t* run, size_t count, size_t available, size_t most,
                            int16_t& passed) {
    passed = 0;
    if (count == 0 || run[count - 1] != pc::ASCII_LF) return count;
    int16_t quiet = page_quiet_lines();
    while (passed < quiet && count < available && count + size_t(passed) + 1 < most) {
        size_t room = std::min(available - count, most - count - size_t(passed) - 1);
        size_t line = run_length(run + count, room);
        if (line == 0 || run[count + line - 1] != pc::ASCII_LF) break;
        count += line;
        ++passed;
    }
    return count;
}

// The bytes go in runs between the points where anything can happen: a
// line end whose check may do more than count it, a Ctrl-Z, a poll the
// machine does not skip, a key waiting. Between them a poll or a line
// end's check would find what it finds after the run, so the run stops
// where the byte would have: the poll comes after its last byte, and no
// byte of it reaches the caller before that poll.
void write_file(ScreenReader& reader) {
    while (!stop_display) {
        if (!reader_fill(reader)) break;
        bool polled = prompt_style != PROMPT_ANY_KEY;
        const uint8_t* run = reader.block + reader.next;
        size_t available = reader.length - reader.next;
        size_t most = run_most(polled);
        size_t count = run_length(run, std::min(available, most));
        int16_t lines_passed = 0;
        if (polled) {
            count = run_over_quiet_lines(run, count, available, most, lines_passed);
            size_t polls = count + size_t(lines_passed);
            if (polls > 1) pc::machine().polls_passed(unsigned(polls - 1));
        }
        if (count == 0) {
            count = 1;  // a Ctrl-Z: nothing written, the poll after it kept
        } else {
            page_lines_passed(lines_passed);
            put_run_paged(run, count);
        }
        reader.next += count;
        if (redisplay_request) {
            reader_rewind(reader);
            redisplay_request = 0;
        }
        if (prompt_style != PROMPT_ANY_KEY && poll_abort()) {
            abort_display();
            break;
        }
    }
}

}  // namespace

// The caller's side may still be taking what was written (the line holds
// it). Until he has it, every key of his is the display's: an abort key
// drops what has not gone yet, any other is thrown away, as the poll after
// each byte does. What he typed while it ran is not left for the prompt.
bool display_catch_up() {
    ComTxWatch watch;
    bool waited = false;
    bool aborted = false;
    while (com_tx_held() > 0) {
        waited = true;
        if (poll_abort()) {
            aborted = true;
            com_tx_purge();
        }
        if (!com_tx_wait(watch)) break;
    }
    if (!waited) return false;
    if (caller_info.local_mode) return aborted;
    for (int16_t key; (key = caller_key_take()) != KEY_NONE;)
        aborted = abort_key(key) || aborted;
    caller_keys_reset();
    return aborted;
}

void show_file(const char* name) {
    std::string chosen = choose_screen(name);
    new_lines(1);
    watch_clock();
    ScreenReader reader;
    reader.file = pc::dos_fopen(chosen, "rb");
    if (!reader.file) return;
    // The blocks are our own buffer; stdio's would only copy them again.
    std::setvbuf(reader.file, nullptr, _IONBF, 0);

    paging_on = 1;
    stop_display = 0;
    continuous_mode = 0;
    line_count = 0;
    put_color(ansi_bright_yellow);
    // An abort drops only what the screen queued.
    com_tx_keep();
    apply_first_byte(reader_next(reader));
    set_cursor_visible(0);
    write_file(reader);

    paging_on = 0;
    set_cursor_visible(1);
    std::fclose(reader.file);
    reader.file = nullptr;
    // A screen that waits for a key at every page takes no keys while it
    // is written, so none is thrown away after it either.
    bool polled = prompt_style != PROMPT_ANY_KEY;
    prompt_style = PROMPT_MORE;
    redisplay_request = 0;
    new_lines(1);
    if (polled) display_catch_up();
}
