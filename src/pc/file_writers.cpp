// Who can write a path, from stat(2) and the user and group databases.
#include "pc/file_writers.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>

#include <cstdio>
#include <set>
#include <vector>

namespace pc {

namespace {

std::string user_name_of(uid_t uid) {
    const passwd* pw = ::getpwuid(uid);
    return pw ? std::string(pw->pw_name) : std::to_string(uid);
}

std::string group_name_of(gid_t gid) {
    const group* gr = ::getgrgid(gid);
    return gr ? std::string(gr->gr_name) : std::to_string(gid);
}

// The members of a group other than `user` and root: those it lists and
// those whose own group it is.
std::set<std::string> group_others(gid_t gid, uid_t user) {
    std::set<std::string> others;
    std::string own = user_name_of(user);
    if (const group* gr = ::getgrgid(gid)) {
        for (char** member = gr->gr_mem; member && *member; ++member)
            if (own != *member && std::string(*member) != "root") others.insert(*member);
    }
    ::setpwent();
    while (const passwd* pw = ::getpwent())
        if (pw->pw_gid == gid && pw->pw_uid != user && pw->pw_uid != 0) others.insert(pw->pw_name);
    ::endpwent();
    return others;
}

std::string mode_text(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", unsigned(mode & 07777));
    return text;
}

}  // namespace

std::string file_other_writers(const std::string& path, uid_t user) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return {};
    std::string mode = "mode " + mode_text(st.st_mode);
    if (st.st_mode & S_IWOTH) return "anyone (" + mode + ")";
    std::vector<std::string> who;
    // An owner can always give itself the write bit back.
    if (st.st_uid != user && st.st_uid != 0)
        who.push_back("its owner, user " + user_name_of(st.st_uid));
    if (st.st_mode & S_IWGRP) {
        std::set<std::string> others = group_others(st.st_gid, user);
        if (!others.empty()) {
            std::string list;
            for (const std::string& name : others)
                list += (list.empty() ? "" : ", ") + name;
            who.push_back("group " + group_name_of(st.st_gid) + " (" + list + ")");
        }
    }
    if (who.empty()) return {};
    std::string text = who[0];
    if (who.size() > 1) text += " and " + who[1];
    return text + ", " + mode;
}

}  // namespace pc
