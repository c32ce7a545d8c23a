// The checks of tavmer --check, in the order a call meets the files: the
// configuration, the drop directory and file, the caller's line, the log,
// the welcome screen, the list and its screens, the menu, QELDOS.DAT. Each
// is read with the reader the call uses; nothing is written, no line is
// opened, and no ending of the door's runs.
#include "presentation/door_check.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <set>

#include "caller/caller_info.h"
#include "caller/door_config.h"
#include "caller/drop_file.h"
#include "pc/dos_file.h"
#include "pc/file_writers.h"
#include "pc/machine.h"
#include "pc/path_error.h"
#include "pc/text_file.h"
#include "presentation/door_main.h"
#include "presentation/settings.h"
#include "presentation/show_menu.h"
#include "presentation/time_credit.h"
#include "serial/com.h"
#include "term/output.h"

namespace {

constexpr char WELCOME_SCREEN[] = "welcome";
constexpr char HOST_RECORD_NAME[] = "QELDOS.DAT";
constexpr int SERIAL_PORT_COUNT = 4;

// The machine of a check: no line, no view, no clock that matters. A
// drop file's handle is noted, not taken; the call's machine decides.
class CheckMachine : public pc::Machine {
  public:
    int32_t calendar_time() override { return int32_t(::time(nullptr)); }
    std::string time_of_day() override { return "00:00:00"; }
    uint32_t tick_count() override { return 0; }
    void idle() override {}
    void poll() override {}
    pc::Line* open_line(int) override { return nullptr; }
    int use_caller_handle(int fd, bool telnet) override {
        handle = fd;
        handle_telnet = telnet;
        // A call without --line takes only a descriptor it was started
        // with; a negative one never is.
        return !line_named && fd < 0 ? EBADF : 0;
    }
    int run_shell() override { return 0; }
    void set_break_ignored(bool) override {}
    void write_stdout(std::string_view) override {}
    void write_stderr(std::string_view) override {}
    void write_diagnostic(pc::severity, std::string_view) override {}
    [[noreturn]] void exit(int code) override { std::_Exit(code); }

    bool line_named = false;
    std::optional<int> handle;
    bool handle_telnet = false;
};

class Checker {
  public:
    explicit Checker(const CheckRequest& request) : request_(request) {}

    std::vector<CheckFinding> run();

  private:
    void add(check_level level, std::string what, std::string path, std::string why,
             bool stops_call = false) {
        findings_.push_back({level, std::move(what), std::move(path), std::move(why), stops_call});
    }
    bool configuration(std::optional<pc::TextFile>& config);
    void drop_directory();
    bool drop_file();
    void line();
    void line_device(const std::string& device, const std::string& why);
    void log();
    void screen(const std::string& name, const char* what);
    void list_and_menu();
    void credit();

    const CheckRequest& request_;
    CheckMachine machine_;
    std::vector<CheckFinding> findings_;
    bool drop_read_ = false;
    std::set<std::string> screens_seen_;
};

std::string absolute(std::string_view path) {
    return pc::path_absolute(path);
}

std::string user_name_of(uid_t uid) {
    const passwd* pw = ::getpwuid(uid);
    return pw ? std::string(pw->pw_name) : "uid " + std::to_string(uid);
}

// Whether the door's own user could open the path so (R_OK, W_OK).
bool can_access(const std::string& path, int how) {
    return ::faccessat(AT_FDCWD, pc::dos_resolve(path).c_str(), how, AT_EACCESS) == 0;
}

bool Checker::configuration(std::optional<pc::TextFile>& config) {
    config = pc::TextFile::open(request_.config_path);
    if (!config) {
        add(check_level::error, "configuration", absolute(request_.config_path),
            std::strerror(errno), true);
        return false;
    }
    read_door_config_header(*config);
    read_presentation_settings(*config);
    add(check_level::ok, "configuration", absolute(request_.config_path),
        "BBS \"" + std::string(caller_info.bbs_name.view()) + "\", list " + list_path +
            ", menu of " + std::to_string(menu_count) + ", credit " +
            (credit_enabled ? "on" : "off"));
    return true;
}

void Checker::drop_directory() {
    std::string dir = caller_info.drop_dir.empty() ? "." : std::string(caller_info.drop_dir.view());
    std::string resolved = pc::dos_resolve(dir);
    struct stat st;
    if (::stat(resolved.c_str(), &st) != 0) {
        add(check_level::error, "drop directory", absolute(dir), std::strerror(errno), true);
        return;
    }
    if (!S_ISDIR(st.st_mode)) {
        add(check_level::error, "drop directory", absolute(dir), "not a directory", true);
        return;
    }
    std::string writers = pc::file_other_writers(resolved, request_.user);
    if (!writers.empty()) {
        add(check_level::warning, "drop directory", absolute(dir),
            "can be written by " + writers + ": users other than the door's own (" +
                user_name_of(request_.user) +
                ") can put a drop file or QELDOS.DAT of their own there, or links in their place");
        return;
    }
    add(check_level::ok, "drop directory", absolute(dir), "");
}

bool Checker::drop_file() {
    DropChoice choice = drop_file_choose();
    drop_directory();
    DropRead result = drop_choice_read(choice);
    std::string path = absolute(choice.path);
    if (result.open_error == ENOENT && drop_option.empty() && choice.name != "DORINFOn.DEF") {
        add(check_level::error, "drop file", absolute(caller_info.drop_dir.view()),
            "none there: no DOOR.SYS, DOOR32.SYS, DORINFOn.DEF or CHAIN.TXT (the host writes "
            "one for each call; check with one in place, or name one with --drop)",
            true);
        return false;
    }
    if (!result.ok) {
        add(check_level::error, "drop file", path,
            result.open_error != 0 ? std::strerror(result.open_error)
                                   : choice.name + ": " + result.error,
            true);
        return false;
    }
    std::string line = caller_info.local_mode ? std::string("local")
                       : machine_.handle      ? "descriptor " + std::to_string(*machine_.handle)
                                              : "COM" + std::to_string(caller_info.port_index + 1);
    add(check_level::ok, "drop file", path,
        "read as " + choice.name + ", caller \"" + std::string(caller_info.user_name.view()) +
            "\", node " + std::to_string(caller_info.node_number) + ", " +
            std::to_string(caller_info.minutes_left) + " minutes left, " +
            (caller_info.ansi_enabled ? "ANSI" : "plain text") + ", line " + line);
    if (!result.doubt.empty()) add(check_level::warning, "drop file", path, result.doubt);
    if (caller_info.minutes_left <= 0)
        add(check_level::warning, "drop file", path,
            std::to_string(caller_info.minutes_left) +
                " minutes left: the call ends as soon as it starts");
    return true;
}

void Checker::line_device(const std::string& device, const std::string& why) {
    struct stat st;
    if (::stat(device.c_str(), &st) != 0) {
        add(check_level::error, "line", device, std::strerror(errno) + why, true);
    } else if (!can_access(device, R_OK | W_OK)) {
        add(check_level::error, "line", device,
            "the door's user cannot open it for reading and writing" + why, true);
    } else {
        add(check_level::ok, "line", device, "there, not opened" + why);
    }
}

void Checker::line() {
    if (caller_info.local_mode) {
        add(check_level::ok, "line", "local", "the caller is at the console, no line");
        return;
    }
    if (machine_.handle) {
        std::string handle = "descriptor " + std::to_string(*machine_.handle);
        if (!request_.line.empty())
            add(check_level::ok, "line", request_.line,
                "as --line says; the drop file's " + handle + " is not used");
        else
            add(check_level::ok, "line", handle + (machine_.handle_telnet ? " telnet" : ""),
                "the host passes it at each call: not checked now");
        if (!request_.line_device.empty()) line_device(request_.line_device, "");
        return;
    }
    std::string port = "COM" + std::to_string(caller_info.port_index + 1);
    ComPort unused;
    if (!com_port_lookup(caller_info.port_index, caller_info.com_irq, caller_info.com_base,
                         unused)) {
        bool served = caller_info.port_index >= 0 && caller_info.port_index < SERIAL_PORT_COUNT;
        add(check_level::error, "line", port,
            served ? "needs an IRQ from 2 to 7 in configuration line 4, not " +
                         std::to_string(caller_info.com_irq)
                   : "is not a port the door serves (COM1 to COM4)",
            true);
        return;
    }
    if (!request_.line.empty()) {
        if (!request_.line_device.empty())
            line_device(request_.line_device, "");
        else
            add(check_level::ok, "line", request_.line,
                "as --line says, instead of the drop file's " + port);
        return;
    }
    line_device("/dev/ttyS" + std::to_string(caller_info.port_index),
                " (the drop file's " + port +
                    ", no --line: a host that hands the caller over on standard input and output "
                    "or a socket needs --line)");
}

void Checker::log() {
    if (request_.log_path.empty()) return;
    std::string path = absolute(request_.log_path);
    if (!pc::dos_file_missing(request_.log_path)) {
        if (can_access(request_.log_path, W_OK))
            add(check_level::ok, "log", path, "can be appended to");
        else
            add(check_level::warning, "log", path,
                "cannot be written: the call goes on without its log");
        return;
    }
    if (can_access(path.substr(0, path.rfind('/') + 1), W_OK | X_OK))
        add(check_level::ok, "log", path, "not there yet: the first call makes it");
    else
        add(check_level::warning, "log", path,
            "cannot be made in its directory: the call goes on without its log");
}

// A screen as show_file picks it: NAMEG for an ANSI caller when it is
// there, else NAME. Only a screen that can be opened counts.
void Checker::screen(const std::string& name, const char* what) {
    if (!screens_seen_.insert(name).second) return;
    auto readable = [](const std::string& file, int& error) {
        error = 0;
        if (pc::dos_file_missing(file)) {
            error = ENOENT;
            return false;
        }
        FILE* f = pc::dos_fopen(file, "rb");
        if (!f) {
            error = errno != 0 ? errno : EIO;
            return false;
        }
        std::fclose(f);
        return true;
    };
    // Without a drop file the caller's graphics are not known: both forms.
    bool ansi = drop_read_ ? caller_info.ansi_enabled != 0 : true;
    int plain_error = 0;
    int ansi_error = 0;
    bool plain = readable(name, plain_error);
    std::string ansi_name = name + "G";
    bool graphics = ansi && readable(ansi_name, ansi_error);
    if (!ansi) {
        if (plain)
            add(check_level::ok, what, absolute(name), "");
        else
            add(check_level::error, what, absolute(name),
                plain_error == ENOENT ? "not there" : std::strerror(plain_error));
        return;
    }
    if (graphics && plain) {
        add(check_level::ok, what, absolute(name), "and " + ansi_name + " for ANSI");
    } else if (graphics) {
        add(check_level::warning, what, absolute(name),
            std::string(plain_error == ENOENT ? "not there" : std::strerror(plain_error)) +
                ": an ANSI caller sees " + ansi_name +
                ", one without ANSI (or who turns it "
                "off) nothing");
    } else if (plain) {
        add(check_level::warning, what, absolute(ansi_name),
            std::string(ansi_error == ENOENT ? "not there" : std::strerror(ansi_error)) +
                ": an ANSI caller sees " + name + " in plain text");
    } else {
        add(check_level::error, what, absolute(name),
            std::string(plain_error == ENOENT ? "not there" : std::strerror(plain_error)) +
                ", nor " + ansi_name);
    }
}

void Checker::list_and_menu() {
    std::string list = absolute(list_path);
    pc::TextFileRead found = pc::TextFile::read(list_path);
    if (list_path[0] == '\0' || found.missing) {
        add(check_level::error, "list file", list,
            "not there: the call ends after the welcome (\"Unable to Locate Data File!\", "
            "errorlevel 255)");
        return;
    }
    list_file = std::move(found.file);
    if (!list_file) {
        add(check_level::error, "list file", list,
            std::string(std::strerror(found.error)) +
                ": the call ends after the welcome (\"Unable to Open Data File!\", errorlevel "
                "255)");
        return;
    }
    std::vector<std::string> names;
    while (!list_file->eof() && read_list_token() && !list_end_token())
        names.push_back(line_buf);
    list_file.reset();
    add(check_level::ok, "list file", list, std::to_string(names.size()) + " screens");
    bool menu = !file_missing(MENU_SCREEN);
    if (menu) {
        screen(MENU_SCREEN, "menu");
        if (menu_count < 1)
            add(check_level::warning, "menu", absolute(request_.config_path),
                "line 6 offers no choice (" + std::to_string(menu_count) + ")");
        else if (size_t(menu_count) > names.size())
            add(check_level::warning, "menu", absolute(request_.config_path),
                "line 6 offers 1 - " + std::to_string(menu_count) + ", the list names " +
                    std::to_string(names.size()) + " screens: a choice above " +
                    std::to_string(names.size()) + " shows none");
    } else {
        add(check_level::ok, "menu", absolute(MENU_SCREEN),
            "not there: every screen of the list is shown in turn");
    }
    for (const std::string& name : names)
        screen(name, "screen");
}

void Checker::credit() {
    if (!credit_enabled) return;
    std::string path = pc::dos_join(caller_info.drop_dir.view(), HOST_RECORD_NAME);
    if (int error = read_host_record(); error != 0) {
        add(check_level::error, "credit record", absolute(path),
            std::string(std::strerror(error)) +
                ": the caller gets no credit (\"Unable to Read QELDOS.DAT!\")");
        return;
    }
    if (!can_access(path, R_OK | W_OK)) {
        add(check_level::error, "credit record", absolute(path),
            "cannot be written: the caller gets no credit (\"Unable to Write QELDOS.DAT!\")");
        return;
    }
    add(check_level::ok, "credit record", absolute(path),
        "credit " + std::to_string(host_credit()) + " minutes; readable and writable");
}

std::vector<CheckFinding> Checker::run() {
    machine_.line_named = !request_.line.empty();
    pc::Machine* previous = pc::installed_machine();
    pc::install_machine(&machine_);
    std::optional<pc::TextFile> config;
    if (configuration(config)) {
        drop_read_ = drop_file();
        if (drop_read_) line();
        log();
        screen(WELCOME_SCREEN, "welcome");
        list_and_menu();
        if (drop_read_) credit();
    }
    pc::install_machine(previous);
    return findings_;
}

const char* level_word(check_level level) {
    switch (level) {
        case check_level::ok:
            return "ok";
        case check_level::warning:
            return "warning";
        case check_level::error:
            return "error";
    }
    return "";
}

}  // namespace

std::vector<CheckFinding> door_check(const CheckRequest& request) {
    Checker checker(request);
    return checker.run();
}

std::string door_check_line(const CheckFinding& finding) {
    char head[40];
    std::snprintf(head, sizeof head, "%-8s%-15s ", level_word(finding.level), finding.what.c_str());
    std::string line = head + finding.path;
    if (!finding.why.empty()) line += ": " + finding.why;
    return line + "\n";
}

std::string door_check_summary(const std::vector<CheckFinding>& findings) {
    int errors = 0;
    int warnings = 0;
    bool starts = true;
    for (const CheckFinding& f : findings) {
        errors += f.level == check_level::error;
        warnings += f.level == check_level::warning;
        if (f.stops_call) starts = false;
    }
    auto count = [](int n, const char* word) {
        return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
    };
    std::string verdict = !starts       ? "a call would not start"
                          : errors != 0 ? "a call would start, but not as it should"
                                        : "a call would start";
    return "tavmer --check: " + count(errors, "error") + ", " + count(warnings, "warning") + ": " +
           verdict + "\n";
}

int door_check_exit_code(const std::vector<CheckFinding>& findings) {
    for (const CheckFinding& f : findings)
        if (f.level == check_level::error) return 1;
    return 0;
}
