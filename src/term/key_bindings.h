// The table of keys that the key poll hands to the layers above instead of
// returning them: the sysop's hotkeys are bound here by the sysop console,
// so the poll knows the keys only by code.
#pragma once

#include <cstdint>

// Acts on the key and says what the poll returns for it.
using key_action = int16_t (*)(int16_t code);

constexpr int KEY_BINDINGS_SIZE = 16;

// Binds the code (one binding a code; a second replaces the first).
void key_bind(int16_t code, key_action action);
// Runs the key's binding; a key without one is nothing (KEY_NONE).
int16_t key_run_binding(int16_t code);
void key_bindings_reset();
