// The second user: useradd and userdel, retried while another test holds
// the password file's lock.
#include "e2e/other_user.h"

#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace e2e {

namespace {

// Fifty tries with 100 ms after each make about five seconds of waiting, plus the commands' own
// run time; a failure of any other kind is retried just as long.
constexpr int LOCK_TRIES = 50;
constexpr std::chrono::milliseconds LOCK_WAIT{100};

// useradd and userdel fail while another holds /etc/passwd's lock.
bool run_retrying(const std::string& command) {
    for (int attempt = 0; attempt < LOCK_TRIES; ++attempt) {
        if (std::system(command.c_str()) == 0) return true;
        std::this_thread::sleep_for(LOCK_WAIT);
    }
    return false;
}

}  // namespace

// The pid in the name keeps test processes that run at the same time from asking for the same
// user.
OtherUser::OtherUser() : name_("tavmer-e2e-" + std::to_string(long(getpid()))) {
    if (geteuid() != 0) {
        missing_ = "needs root to make a second user";
        return;
    }
    if (access("/usr/sbin/useradd", X_OK) != 0) {
        missing_ = "useradd is not installed";
        return;
    }
    std::string command =
        "/usr/sbin/useradd --system --user-group --no-create-home --shell "
        "/usr/sbin/nologin " +
        name_ + " 2>/dev/null";
    passwd* entry = nullptr;
    if (!run_retrying(command) || (entry = getpwnam(name_.c_str())) == nullptr) {
        missing_ = "useradd could not make the user " + name_;
        return;
    }
    uid_ = entry->pw_uid;
    gid_ = entry->pw_gid;
}

OtherUser::~OtherUser() {
    if (missing_.empty()) run_retrying("/usr/sbin/userdel " + name_ + " 2>/dev/null");
}

bool OtherUser::symlink(const std::string& target, const std::string& link) const {
    // The ids are changed in a child only, so this process stays root and can still run userdel
    // later.
    pid_t child = fork();
    if (child == 0) {
        // The user id goes last: once it is no longer 0, the process may not change its groups.
        bool made = setgroups(0, nullptr) == 0 && setresgid(gid_, gid_, gid_) == 0 &&
                    setresuid(uid_, uid_, uid_) == 0 &&
                    ::symlink(target.c_str(), link.c_str()) == 0;
        _exit(made ? 0 : 1);
    }
    int status = 0;
    // A failed fork gives -1, which waitpid would take as "any child", so that is ruled out first.
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

}  // namespace e2e
