#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hk {

// The local user database (/etc/passwd, /etc/group), read as files: the door is linked
// statically and uses no name service, so a user known only to a directory service is
// unknown here. A user's id by name; a user's name by id (its number when it has none).
std::optional<uid_t> LocalUserId(const std::string& name);
std::string LocalUserName(uid_t uid);
// A group's name by id (its number when it has none).
std::string LocalGroupName(gid_t gid);
// The names of the users that belong to group `gid` (MemberOf), in the order of passwd.
std::vector<std::string> GroupMemberNames(gid_t gid);
// Whether user `uid` belongs to group `gid`: as its primary group, or in the member list of
// a line of that group.
bool MemberOf(uid_t uid, gid_t gid);
// The same rule over the texts of the two files: ids are decimal numbers, a passwd line of
// fewer than four fields is skipped, the first line of the user decides, and every group
// line of the id counts.
bool MemberOfIn(std::string_view passwd, std::string_view group, uid_t uid, gid_t gid);

// The door's users: root, `user` and, when one is given, the members of `group` (the
// game directory's group, which must hold only the door's users).
struct DoorUsers {
  uid_t user = 0;
  std::optional<gid_t> group;
  bool Includes(uid_t uid) const;
};
// The door's users for `user` with the game directory's group `gameGroup`: the group
// counts only when `user` belongs to it. The watcher's rule for the paths it trusts.
DoorUsers DoorUsersOf(uid_t user, std::optional<gid_t> gameGroup);
// The door's users for the files of a directory: the door's effective user, root and
// the members of the directory's group `directoryGroup`, whether or not the door's user
// is one of them. The file system's rule for the files it trusts.
DoorUsers FileDoorUsers(gid_t directoryGroup);

}  // namespace hk
