// The sysop's hotkeys, one row each: the key, what it does, how the status
// bar's keys page shows it, and whether a line end takes it while text is
// being written. A new hotkey is a new row here (and, for a new action, the
// action's function in the sysop console, which binds every row's action).
#pragma once

#include <cstdint>

#include "pc/keyboard.h"
#include "term/keys.h"

// What a hotkey does; the sysop console carries each out.
enum class hotkey_action : uint8_t {
    none,  // taken and dropped
    shell,
    throw_out,
    chat,
    bar_summary,
    bar_keys,
    bar_details,
    time_up,
    time_down,
    answer_page,  // handed on: the door's own prompt answers the page
};

struct Hotkey {
    pc::scan_code scan;
    hotkey_action action;
    // On the bar's keys page, in the table's order three to a row: the
    // key's name in brackets, then "= label". A row without a label is not
    // on the page.
    const char* bar_name;
    const char* bar_label;
    // Taken at a line end during output, so it acts there and then rather
    // than at the next prompt. A key with no action is taken too: left at
    // the head of the queue it would hold back every hotkey behind it.
    bool during_output;

    // What the key poll knows the key by: it has no ASCII code.
    [[nodiscard]] constexpr int16_t code() const { return int16_t(KEY_EXTENDED + scan); }
};

inline constexpr Hotkey HOTKEY_TABLE[] = {
    {pc::SCAN_F5, hotkey_action::shell, "F5", "Dos Shell", true},
    {pc::SCAN_F8, hotkey_action::throw_out, "F8", "Twit", true},
    {pc::SCAN_F10, hotkey_action::chat, "F10", "Chat", true},
    {pc::SCAN_HOME, hotkey_action::bar_summary, "Home", "User Info", true},
    {pc::SCAN_CTRL_F10, hotkey_action::answer_page, "CF10", "Answer Page", false},
    {pc::SCAN_UP, hotkey_action::time_up, "\x18\x19", "Time", false},
    {pc::SCAN_DOWN, hotkey_action::time_down, nullptr, nullptr, false},  // shown with Up
    {pc::SCAN_END, hotkey_action::bar_keys, nullptr, nullptr, true},
    {pc::SCAN_PGDN, hotkey_action::bar_details, nullptr, nullptr, true},
    {pc::SCAN_F1, hotkey_action::none, nullptr, nullptr, true},
    {pc::SCAN_F2, hotkey_action::none, nullptr, nullptr, true},
    {pc::SCAN_F3, hotkey_action::none, nullptr, nullptr, true},
    {pc::SCAN_F4, hotkey_action::none, nullptr, nullptr, true},
    {pc::SCAN_F6, hotkey_action::none, nullptr, nullptr, true},
    {pc::SCAN_F7, hotkey_action::none, nullptr, nullptr, true},
    {pc::SCAN_F9, hotkey_action::none, nullptr, nullptr, true},
    {pc::SCAN_PGUP, hotkey_action::none, nullptr, nullptr, true},
};

// The row of a scan code; null for a key that is no hotkey.
constexpr const Hotkey* hotkey_find(uint8_t scan) {
    for (const Hotkey& hotkey : HOTKEY_TABLE)
        if (hotkey.scan == scan) return &hotkey;
    return nullptr;
}

// How many rows satisfy the test (for the checks made when compiling).
template <typename Test>
constexpr int hotkey_count(Test test) {
    int count = 0;
    for (const Hotkey& hotkey : HOTKEY_TABLE)
        if (test(hotkey)) ++count;
    return count;
}

// One row a key: a second would never be found.
static_assert(hotkey_count([](const Hotkey& hotkey) {
                  return hotkey_find(hotkey.scan) != &hotkey;
              }) == 0);
// Programs written for the door test for Ctrl-F10 by this number.
static_assert(hotkey_find(pc::SCAN_CTRL_F10)->code() == 359);
