// The two ways the presentation ends: the closing message (with the time
// credit when it is due) and the sign-off banner.
#include "presentation/closing.h"

#include <cstdio>

#include "caller/caller_info.h"
#include "door/door_exit.h"
#include "presentation/settings.h"
#include "presentation/time_credit.h"
#include "term/colors.h"
#include "term/output.h"

namespace {

constexpr int VERSION_MAJOR = 2;
constexpr int VERSION_MINOR = 0;
constexpr char VERSION_SUFFIX[] = " ";
constexpr char VERSION_DATE[] = "08/26/90";
constexpr char AUTHORS_NOTICE[] = "Written by the Tavmer developers.\r\n";

}  // namespace

void closing_message() {
    if (credit_enabled && !credit_applied) return_time_credit();
    if (caller_info.ansi_enabled)
        std::snprintf(line_buf, sizeof line_buf,
                      "\r\n%sThat Concludes This %s Tavmer %s Presentation.%s  Thank YOU!\r\n",
                      ansi_bright_cyan, ansi_bright_green, ansi_bright_cyan, ansi_bright_white);
    else
        std::snprintf(line_buf, sizeof line_buf,
                      "\r\nThat Concludes This Tavmer Presentation.  Thank YOU!\r\n");
    put_line(line_buf, PUT_NO_BELL, PUT_NEW_LINE);
    delay_ticks(36);
    sign_off(0);
}

void sign_off(int16_t code) {
    clear_screen();
    put_color(ansi_bright_cyan);
    put_line("\r\nTavmer ", PUT_NO_BELL, PUT_SAME_LINE);
    std::snprintf(line_buf, sizeof line_buf, "v%d.%d %s\r\nCompile Date - %s", VERSION_MAJOR,
                  VERSION_MINOR, VERSION_SUFFIX, VERSION_DATE);
    put_line(line_buf, PUT_NO_BELL, PUT_NEW_LINE);
    put_line(AUTHORS_NOTICE, PUT_NO_BELL, PUT_NEW_LINE);
    delay_ticks(54);
    door_exit(code);
}
