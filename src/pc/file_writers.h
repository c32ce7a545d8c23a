// Who besides a given user can write a file or directory, by its mode
// bits, its owner and its group's members: what tavmer --check warns of
// for the drop directory, where another user's files would be read as
// the caller's and written back as the credit.
#pragma once

#include <sys/types.h>

#include <string>

namespace pc {

// Empty when nobody but `user` (and root, who can write anything anyway)
// can write the path by its mode bits; else who can, in words: "anyone
// (mode 0777)", "group bbs (alice, bob), mode 0770", "its owner, user
// bbs, mode 0755" (an owner can always make it writable). The path's own mode is judged, not the
// directories above it; ACLs are not read. A path that cannot be looked at gives empty.
std::string file_other_writers(const std::string& path, uid_t user);

}  // namespace pc
