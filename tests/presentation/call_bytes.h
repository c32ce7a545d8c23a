// The bytes a caller receives from the presentation's fixed prompts,
// messages and endings, spelled out from their texts, and the node the
// presentation's scenarios start from.
#pragma once

#include <string>

#include "support/node_files.h"
#include "support/scenario.h"

namespace call {

inline const std::string YELLOW = "\x1b[0;1;33m";
inline const std::string RED = "\x1b[0;1;31m";
inline const std::string GREEN = "\x1b[0;1;32m";
inline const std::string CYAN = "\x1b[0;1;36m";
inline const std::string WHITE = "\x1b[0;1;37m";
inline const std::string CRLF = "\r\n";
inline const std::string BELL = "\x07";

inline const std::string ANY_KEY_PLAIN = "Press [Any Key] To Continue ";
inline const std::string ANY_KEY_ANSI =
    "\x1b[1;33;40mPress [\x1b[31mAny Key\x1b[33m] To Continue\x1b[0m ";
inline const std::string MENU_PROMPT_PLAIN = "Which File Would You Like To See ? (1 - 3) ";
inline const std::string CONTINUE_PLAIN = "Would You Like To Continue ? (Y/n) ";

inline std::string erase_plain(int count) {
    std::string out;
    for (int i = 0; i < count; ++i)
        out += "\b \b";
    return out;
}

// The caller's screen cleared at start and at the sign-off.
inline std::string clear(bool ansi) {
    return ansi ? "\x1b[2J" : "\x0c";
}

// The any-key prompt, answered: it erases itself.
inline std::string any_key(bool ansi) {
    return ansi ? ANY_KEY_ANSI + "\x1b[28D\x1b[K" + YELLOW : ANY_KEY_PLAIN + erase_plain(28);
}

// A screen file as shown: a line end before, the text colour, the bytes
// and a line end after.
inline std::string screen(bool ansi, const std::string& bytes) {
    return CRLF + (ansi ? YELLOW : "") + bytes + CRLF;
}

// A screen that cannot be opened still costs its leading line end.
inline const std::string NO_SCREEN = CRLF;

// From the start of the call to the end of the welcome screen's pause.
inline std::string welcome(bool ansi, const std::string& bytes) {
    return clear(ansi) + screen(ansi, bytes) + CRLF + CRLF + any_key(ansi);
}

// A list entry in list mode without the continue question.
inline std::string list_entry(bool ansi, const std::string& shown) {
    return shown + CRLF + any_key(ansi);
}

inline std::string closing(bool ansi) {
    if (ansi)
        return CRLF + CYAN + "That Concludes This " + GREEN + " Tavmer " + CYAN + " Presentation." +
               WHITE + "  Thank YOU!\r\n" + CRLF;
    return "\r\nThat Concludes This Tavmer Presentation.  Thank YOU!\r\n" + CRLF;
}

// The banner and the farewell, from the clearing to the last byte.
inline std::string sign_off(bool ansi, const std::string& bbs = "Test BBS") {
    return clear(ansi) + (ansi ? CYAN : "") + "\r\nTavmer " + "v2.0  \r\nCompile Date - 08/26/90" +
           CRLF + "Written by the Tavmer developers.\r\n" + CRLF + (ansi ? YELLOW : "") + CRLF +
           CRLF + "Returning to " + bbs + "." + CRLF;
}

// A red message with its line end and the caller's bell.
inline std::string error(bool ansi, const std::string& text) {
    return (ansi ? RED : "") + text + CRLF + BELL;
}

inline DoorSys door_sys(bool ansi) {
    DoorSys sys;
    sys.set(20, ansi ? "GR" : "NG");
    return sys;
}

// A node with a one-line welcome screen (and its ANSI form).
inline Node node(bool ansi, const ConfigFields& config = {}) {
    Node n = node_with(config, door_sys(ansi));
    n.file("welcome", "Hello\r\n").file("welcomeG", "\x1b[1mHello\r\n");
    return n;
}

inline std::string welcome(bool ansi) {
    return welcome(ansi, ansi ? "\x1b[1mHello\r\n" : "Hello\r\n");
}

// Answers every any-key prompt that comes, `count` of them.
inline Script& answer_any_key(Script& script, int count, bool ansi) {
    for (int i = 0; i < count; ++i)
        script.expect_caller(ansi ? ANY_KEY_ANSI : ANY_KEY_PLAIN).caller_sends(" ");
    return script;
}

}  // namespace call
