// Whose view a door serves. A sysop refused at a door of another user is
// told that user and the command that works, not only "no".
#include "pc/host/view/attach_user.h"

#include <pwd.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <vector>

namespace pc::host {

namespace {

constexpr size_t ATTACH_PASSWD_BUFFER = 16384;

std::string attach_absolute(const std::string& path) {
    char resolved[PATH_MAX];
    if (realpath(path.c_str(), resolved) != nullptr) return resolved;
    return path;
}

// A path with blanks or a shell's special bytes in it is quoted, so the
// command works as pasted.
std::string attach_shell_word(const std::string& text) {
    if (text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                               "0123456789/._-+:@%,") == std::string::npos)
        return text;
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

}  // namespace

std::string attach_user_name(uid_t uid) {
    passwd entry = {};
    passwd* found = nullptr;
    std::vector<char> buffer(ATTACH_PASSWD_BUFFER);
    if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr)
        return found->pw_name;
    return std::to_string(uid);
}

std::string attach_command_as(uid_t uid, const std::string& path) {
    return "runuser -u " + attach_shell_word(attach_user_name(uid)) +
           " -- tavmer --attach=" + attach_shell_word(attach_absolute(path));
}

}  // namespace pc::host
