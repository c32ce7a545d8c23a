// Whose view a door serves, in words the sysop can act on: the door's
// user by name and the command that attaches as that user.
#pragma once

#include <sys/types.h>

#include <string>

namespace pc::host {

// The user's login name, or the number when the system knows no name.
std::string attach_user_name(uid_t uid);
// "runuser -u USER -- tavmer --attach=PATH", the path made absolute.
std::string attach_command_as(uid_t uid, const std::string& path);
// Root may watch any door: it can read the door's memory anyway.
inline bool attach_user_may_watch(uid_t peer, uid_t door) {
    return peer == door || peer == 0;
}

}  // namespace pc::host
