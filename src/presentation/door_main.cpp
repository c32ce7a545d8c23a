// The door's entry: configuration, start-up, the welcome screen, the list
// file, then the menu or every screen of the list in turn.
#include "presentation/door_main.h"

#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>

#include "caller/call_log.h"
#include "caller/door_config.h"
#include "caller/text_scan.h"
#include "door/door_start.h"
#include "pc/dos_file.h"
#include "pc/path_error.h"
#include "presentation/closing.h"
#include "presentation/settings.h"
#include "presentation/show_menu.h"
#include "sysop/time_watch.h"
#include "term/output.h"
#include "term/prompts.h"
#include "term/show_file.h"

std::optional<pc::TextFile> list_file;

namespace {

constexpr char WELCOME_SCREEN[] = "welcome";

[[noreturn]] void list_failure(const char* message) {
    put_error_line(message);
    sign_off(-1);
}

void open_list_file() {
    pc::TextFileRead found = pc::TextFile::read(list_path);
    if (found.missing) {
        pc::path_error("cannot find the list file", list_path, ENOENT);
        list_failure("\r\nPlease Notify Sysop! Unable to Locate Data File!\r\n");
    }
    if (!found.file) {
        pc::path_error("cannot open the list file", list_path, found.error);
        list_failure("\r\nPlease Notify Sysop! Unable to Open Data File!\r\n");
    }
    list_file = std::move(found.file);
}

[[noreturn]] void run_list() {
    while (!list_file->eof() && read_list_token() && !list_end_token()) {
        show_file(line_buf);
        if (continue_prompt == 0) {
            new_lines(1);
        } else if (ask_continue() == 0) {
            closing_message();
        }
        wait_any_key();
    }
    list_file.reset();
    closing_message();
}

}  // namespace

bool list_end_token() {
    return line_buf[0] == '9';
}

bool read_list_token() {
    std::string token;
    if (!scan_word(*list_file, token)) return false;
    std::snprintf(line_buf, sizeof line_buf, "%s", token.c_str());
    return true;
}

void door_main(int argc, const char* const* argv) {
    // First, so that a configuration that fails is logged too.
    call_log_open();
    const char* config_path = argc > 1 ? argv[1] : DEFAULT_CONFIG;
    pc::TextFile config = read_door_config(config_path);
    door_start();
    read_presentation_settings(config);

    show_file(WELCOME_SCREEN);
    new_lines(2);
    wait_any_key();

    open_list_file();
    // Minutes given back are counted from here: the welcome screen is free.
    if (credit_enabled) credit_timer(1);
    if (!file_missing(MENU_SCREEN)) show_menu();
    run_list();
}
