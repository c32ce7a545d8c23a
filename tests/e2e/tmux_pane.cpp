// A tmux pane as the sysop's terminal for end-to-end tests.
#include "e2e/tmux_pane.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <thread>

namespace e2e {

namespace fs = std::filesystem;

std::string quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::string output_of(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return out;
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, got);
    pclose(pipe);
    return out;
}

bool tmux_installed() {
    return std::system("tmux -V >/dev/null 2>&1") == 0;
}

bool wait_for(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return done();
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TmuxPane::TmuxPane(const std::string& command, int cols, int rows) : rows_(rows) {
    static int count = 0;
    socket_ = (fs::temp_directory_path() /
               ("tavmer-pane-" + std::to_string(getpid()) + "-" + std::to_string(++count)))
                  .string();
    started_ = tmux("new-session -d -x " + std::to_string(cols) + " -y " + std::to_string(rows) +
                    " " + quoted(command)) == 0;
}

TmuxPane::~TmuxPane() {
    tmux("kill-server");
    std::error_code ignored;
    fs::remove(socket_, ignored);
}

std::vector<std::string> TmuxPane::rows(bool with_attributes) const {
    std::string text =
        output_of(base() + " capture-pane -p" + (with_attributes ? " -e" : "") + " 2>/dev/null");
    std::vector<std::string> rows;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        rows.push_back(line);
    if (int(rows.size()) < rows_) rows.resize(size_t(rows_));
    return rows;
}

std::string TmuxPane::row(int index, bool with_attributes) const {
    auto all = rows(with_attributes);
    return index >= 0 && index < int(all.size()) ? all[size_t(index)] : std::string();
}

std::string TmuxPane::text() const {
    std::string all;
    for (const std::string& r : rows())
        all += r + "\n";
    return all;
}

void TmuxPane::send_keys(const std::string& keys) const {
    tmux("send-keys " + keys);
}

void TmuxPane::type_line(const std::string& line) const {
    send_keys("-l " + quoted(line));
    send_keys("Enter");
}

void TmuxPane::paste(const std::string& text) const {
    tmux("set-buffer -b tavmer-paste -- " + quoted(text));
    tmux("paste-buffer -d -b tavmer-paste");
}

void TmuxPane::resize(int cols, int rows) {
    rows_ = rows;
    tmux("resize-window -x " + std::to_string(cols) + " -y " + std::to_string(rows));
}

std::string TmuxPane::base() const {
    return "tmux -S " + quoted(socket_) + " -f /dev/null";
}

int TmuxPane::tmux(const std::string& arguments) const {
    return std::system((base() + " " + arguments + " >/dev/null 2>&1").c_str());
}

}  // namespace e2e
