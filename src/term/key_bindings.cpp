// The bound keys: a small fixed table searched by code.
#include "term/key_bindings.h"

#include "term/keys.h"

namespace {

struct Binding {
    int16_t code = 0;
    key_action action = nullptr;
};

Binding bindings[KEY_BINDINGS_SIZE];
int binding_count = 0;

Binding* find_binding(int16_t code) {
    for (int i = 0; i < binding_count; ++i)
        if (bindings[i].code == code) return &bindings[i];
    return nullptr;
}

}  // namespace

void key_bind(int16_t code, key_action action) {
    if (Binding* existing = find_binding(code)) {
        existing->action = action;
        return;
    }
    if (binding_count == KEY_BINDINGS_SIZE) return;
    bindings[binding_count++] = {code, action};
}

int16_t key_run_binding(int16_t code) {
    Binding* binding = find_binding(code);
    return binding ? binding->action(code) : KEY_NONE;
}

void key_bindings_reset() {
    binding_count = 0;
}
