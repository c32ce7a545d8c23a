// A text of fixed capacity, as the caller record keeps its texts: input
// longer than the capacity is cut to it, and the text is always terminated.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

template <size_t CAPACITY>
struct fixed_text {
    char text[CAPACITY + 1] = {};

    void assign(std::string_view value) {
        size_t n = value.size() < CAPACITY ? value.size() : CAPACITY;
        std::memcpy(text, value.data(), n);
        text[n] = '\0';
    }
    void clear() { text[0] = '\0'; }
    const char* c_str() const { return text; }
    std::string_view view() const { return std::string_view(text); }
    size_t size() const { return std::strlen(text); }
    bool empty() const { return text[0] == '\0'; }
    static constexpr size_t capacity() { return CAPACITY; }
};
