// A text of fixed capacity, as the caller record keeps its texts: input
// longer than the capacity is cut to it, and the text is always terminated.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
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

// The same for a text as long as a path may be: kept in a string, so that
// a short one takes a few bytes, not its capacity. It is cut as a
// fixed_text is, at the capacity and at a NUL.
template <size_t CAPACITY>
struct long_text {
    std::string text;

    void assign(std::string_view value) {
        value = value.substr(0, CAPACITY);
        text.assign(value.substr(0, value.find('\0')));
    }
    void clear() { text.clear(); }
    const char* c_str() const { return text.c_str(); }
    std::string_view view() const { return text; }
    size_t size() const { return text.size(); }
    bool empty() const { return text.empty(); }
    static constexpr size_t capacity() { return CAPACITY; }
};
