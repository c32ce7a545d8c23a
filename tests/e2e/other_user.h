// A second user of the machine for the tests where it matters who made a
// file or who connects: made with useradd when the test sets up and
// removed with userdel when it ends. Only root can; a test skips, with one
// line, when the user cannot be made.
#pragma once

#include <sys/types.h>

#include <string>

namespace e2e {

class OtherUser {
  public:
    OtherUser();
    ~OtherUser();
    OtherUser(const OtherUser&) = delete;
    OtherUser& operator=(const OtherUser&) = delete;

    // Empty when the user is there; else why not (the test's skip line).
    const std::string& missing() const { return missing_; }
    const std::string& name() const { return name_; }
    uid_t uid() const { return uid_; }
    gid_t gid() const { return gid_; }

    // A symbolic link at `link` to `target`, made (and so owned) by this user.
    bool symlink(const std::string& target, const std::string& link) const;

  private:
    std::string name_;
    std::string missing_;
    uid_t uid_ = 0;
    gid_t gid_ = 0;
};

}  // namespace e2e
