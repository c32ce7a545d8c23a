// The named error line: "tavmer: cannot read the drop file /bbs/node1/DOOR.SYS:
// No such file or directory".
#include "pc/path_error.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "pc/diagnostic.h"
#include "pc/dos_file.h"

namespace pc {

std::string path_absolute(std::string_view path) {
    std::string resolved = dos_resolve(path);
    if (!resolved.empty() && resolved[0] == '/') return resolved;
    char cwd[PATH_MAX];
    if (::getcwd(cwd, sizeof cwd) == nullptr) return resolved;
    std::string absolute = cwd;
    if (absolute.back() != '/') absolute += '/';
    return absolute + resolved;
}

std::string path_error_text(std::string_view what, std::string_view path, int error) {
    std::string text = "tavmer: ";
    text += what;
    text += ' ';
    text += path_absolute(path);
    // A failure without a reason of the system's (a short write) is told as such.
    text += ": ";
    text += error != 0 ? dos_error_text(error) : "failed";
    text += '\n';
    return text;
}

void path_error(std::string_view what, std::string_view path, int error) {
    diagnostic(severity::error, path_error_text(what, path, error));
}

}  // namespace pc
