// The record a scenario's child leaves for its parent.
#include "result_file.h"

#include <charconv>
#include <map>
#include <string>

namespace {

void put_field(std::string& out, std::string_view name, std::string_view value) {
    out.append(name);
    out.push_back(' ');
    out.append(std::to_string(value.size()));
    out.push_back('\n');
    out.append(value);
    out.push_back('\n');
}

void put_number(std::string& out, std::string_view name, int64_t value) {
    put_field(out, name, std::to_string(value));
}

std::string join_numbers(const std::vector<unsigned>& values) {
    std::string text;
    for (unsigned v : values) {
        if (!text.empty()) text.push_back(',');
        text.append(std::to_string(v));
    }
    return text;
}

std::vector<unsigned> split_numbers(std::string_view text) {
    std::vector<unsigned> values;
    while (!text.empty()) {
        unsigned v = 0;
        auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), v);
        if (error != std::errc()) break;
        values.push_back(v);
        text.remove_prefix(size_t(end - text.data()));
        if (!text.empty() && text.front() == ',') text.remove_prefix(1);
    }
    return values;
}

int64_t to_number(std::string_view text) {
    int64_t v = 0;
    std::from_chars(text.data(), text.data() + text.size(), v);
    return v;
}

using field_setter = void (*)(ScenarioResult&, std::string_view);

bool flag(std::string_view value) {
    return value == "1";
}

void set_field(ScenarioResult& result, std::string_view name, std::string_view value) {
    using R = ScenarioResult;
    using V = std::string_view;
    static const std::map<std::string_view, field_setter> setters = {
        {"exit_code", [](R& r, V v) { r.exit_code = int(to_number(v)); }},
        {"ended", [](R& r, V v) { r.ended = flag(v); }},
        {"caller", [](R& r, V v) { r.caller = v; }},
        {"console", [](R& r, V v) { r.console = v; }},
        {"row", [](R& r, V v) { r.screen.rows.emplace_back(v); }},
        {"attr", [](R& r, V v) { r.screen.attrs.emplace_back(v); }},
        {"cursor_row", [](R& r, V v) { r.screen.cursor_row = int(to_number(v)); }},
        {"cursor_col", [](R& r, V v) { r.screen.cursor_col = int(to_number(v)); }},
        {"cursor_visible", [](R& r, V v) { r.screen.cursor_visible = flag(v); }},
        {"cursor_start", [](R& r, V v) { r.screen.cursor_start = int(to_number(v)); }},
        {"cursor_end", [](R& r, V v) { r.screen.cursor_end = int(to_number(v)); }},
        {"steps_done", [](R& r, V v) { r.steps_done = int(to_number(v)); }},
        {"steps_total", [](R& r, V v) { r.steps_total = int(to_number(v)); }},
        {"stall", [](R& r, V v) { r.stall = v; }},
        {"virtual_ms", [](R& r, V v) { r.virtual_ms = to_number(v); }},
        {"idle_sleeps", [](R& r, V v) { r.idle_sleeps = int(to_number(v)); }},
        {"speeds", [](R& r, V v) { r.speeds = split_numbers(v); }},
        {"port_opened", [](R& r, V v) { r.port_opened = int(to_number(v)); }},
        {"line_started", [](R& r, V v) { r.line_started = flag(v); }},
        {"line_closed", [](R& r, V v) { r.line_closed = flag(v); }},
        {"shell_runs", [](R& r, V v) { r.shell_runs = int(to_number(v)); }},
        {"break_ignored",
         [](R& r, V v) {
             r.break_ignored.clear();
             for (char c : v)
                 r.break_ignored.push_back(c == '1');
         }},
    };
    auto setter = setters.find(name);
    if (setter != setters.end()) setter->second(result, value);
}

}  // namespace

std::string result_encode(const ScenarioResult& r) {
    std::string out;
    put_number(out, "exit_code", r.exit_code);
    put_number(out, "ended", r.ended);
    put_number(out, "steps_done", r.steps_done);
    put_number(out, "steps_total", r.steps_total);
    put_field(out, "stall", r.stall);
    put_number(out, "virtual_ms", r.virtual_ms);
    put_number(out, "idle_sleeps", r.idle_sleeps);
    put_field(out, "speeds", join_numbers(r.speeds));
    put_number(out, "port_opened", r.port_opened);
    put_number(out, "line_started", r.line_started);
    put_number(out, "line_closed", r.line_closed);
    put_number(out, "shell_runs", r.shell_runs);
    std::string breaks;
    for (bool b : r.break_ignored)
        breaks.push_back(b ? '1' : '0');
    put_field(out, "break_ignored", breaks);
    for (const std::string& row : r.screen.rows)
        put_field(out, "row", row);
    for (const std::string& attr : r.screen.attrs)
        put_field(out, "attr", attr);
    put_number(out, "cursor_row", r.screen.cursor_row);
    put_number(out, "cursor_col", r.screen.cursor_col);
    put_number(out, "cursor_visible", r.screen.cursor_visible);
    put_number(out, "cursor_start", r.screen.cursor_start);
    put_number(out, "cursor_end", r.screen.cursor_end);
    // The long texts last: a record cut short still has the small fields.
    put_field(out, "console", r.console);
    put_field(out, "caller", r.caller);
    return out;
}

bool result_decode(std::string_view text, ScenarioResult& r) {
    r.screen.rows.clear();
    r.screen.attrs.clear();
    while (!text.empty()) {
        size_t blank = text.find(' ');
        size_t line_end = text.find('\n');
        if (blank == std::string_view::npos || line_end == std::string_view::npos ||
            blank > line_end)
            return false;
        std::string_view name = text.substr(0, blank);
        size_t length = size_t(to_number(text.substr(blank + 1, line_end - blank - 1)));
        text.remove_prefix(line_end + 1);
        if (text.size() < length + 1 || text[length] != '\n') return false;
        set_field(r, name, text.substr(0, length));
        text.remove_prefix(length + 1);
    }
    r.seconds = int32_t(r.virtual_ms / 1000);
    return true;
}
