// The sysop's terminal for end-to-end tests: a tmux server of its own
// running one pane, whose rows the test reads and whose keys it sends.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace e2e {

constexpr std::chrono::milliseconds PANE_WAIT{10000};

// The text as one word for sh, quotes and all.
std::string quoted(const std::string& text);
// What a shell command writes to its standard output.
std::string output_of(const std::string& command);
bool tmux_installed();
// Polls until done() holds or the time is up; the last answer.
bool wait_for(const std::function<bool()>& done, std::chrono::milliseconds limit = PANE_WAIT);
bool contains(const std::string& text, const std::string& part);

class TmuxPane {
  public:
    TmuxPane(const std::string& command, int cols, int rows);
    ~TmuxPane();
    TmuxPane(const TmuxPane&) = delete;
    TmuxPane& operator=(const TmuxPane&) = delete;

    bool started() const { return started_; }
    // The pane's rows as text (with_attributes adds the SGR sequences),
    // as many as the pane is high; tmux drops the trailing blanks.
    std::vector<std::string> rows(bool with_attributes = false) const;
    std::string row(int index, bool with_attributes = false) const;
    // All rows, each ended by a line feed.
    std::string text() const;
    void send_keys(const std::string& keys) const;
    // Typed as text, then Enter.
    void type_line(const std::string& line) const;
    // Pasted, as a terminal pastes: the whole text in one write to the pane.
    void paste(const std::string& text) const;
    void resize(int cols, int rows);

  private:
    std::string base() const;
    int tmux(const std::string& arguments) const;

    std::string socket_;
    int rows_ = 0;
    bool started_ = false;
};

}  // namespace e2e
