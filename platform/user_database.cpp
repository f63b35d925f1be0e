#include "platform/user_database.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <string_view>

namespace hk {

namespace {

// The most of a database file that is read.
constexpr size_t kMaxDatabaseBytes = 16u << 20;

// A decimal id of the database; nullopt for anything else.
std::optional<unsigned long> Id(std::string_view text) {
  if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  unsigned long id = 0;
  for (char c : text) id = id * 10 + static_cast<unsigned long>(c - '0');
  return id;
}

// Whether the comma-separated `members` name `name`.
bool Lists(std::string_view members, std::string_view name) {
  size_t at = 0;
  while (at <= members.size()) {
    size_t comma = members.find(',', at);
    if (comma == std::string_view::npos) comma = members.size();
    if (comma > at && members.substr(at, comma - at) == name) return true;
    at = comma + 1;
  }
  return false;
}

// The colon-separated fields of one line, as views into the file's text: the first
// kMaxFields, the last of them holding the rest of the line.
constexpr size_t kMaxFields = 8;
struct LineFields {
  std::array<std::string_view, kMaxFields> field;
  size_t count = 0;
  size_t size() const { return count; }
  std::string_view operator[](size_t i) const { return field[i]; }
};

// Calls `each` with the fields of every line of a database file's text until it returns
// true; true when it did. The lines are taken one at a time, nothing is copied.
template <typename Each>
bool AnyLine(std::string_view text, Each each) {
  size_t at = 0;
  while (at < text.size()) {
    size_t nl = text.find('\n', at);
    if (nl == std::string_view::npos) nl = text.size();
    LineFields f;
    size_t from = at;
    for (;;) {
      const size_t colon = text.find(':', from);
      if (colon == std::string_view::npos || colon >= nl || f.count == kMaxFields - 1) {
        f.field[f.count++] = text.substr(from, nl - from);
        break;
      }
      f.field[f.count++] = text.substr(from, colon - from);
      from = colon + 1;
    }
    if (each(f)) return true;
    at = nl + 1;
  }
  return false;
}

// The text of a file of the local user database; empty when it cannot be read.
std::string DatabaseText(const char* path) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  std::string text;
  char buf[4096];
  while (text.size() < kMaxDatabaseBytes) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return text;
}

// The membership rule over the two files' texts.
bool MemberOfTexts(std::string_view passwd, std::string_view group, uid_t uid, gid_t gid) {
  std::string_view name;
  bool primary = false;
  AnyLine(passwd, [&](const LineFields& f) {
    if (f.size() < 4 || Id(f[2]) != uid) return false;
    primary = Id(f[3]) == gid;
    name = f[0];
    return true;
  });
  if (primary) return true;
  if (name.empty()) return false;
  return AnyLine(group, [&](const LineFields& f) {
    return f.size() >= 4 && Id(f[2]) == gid && Lists(f[3], name);
  });
}

}  // namespace

std::optional<uid_t> LocalUserId(const std::string& name) {
  std::optional<uid_t> uid;
  AnyLine(DatabaseText("/etc/passwd"), [&](const LineFields& f) {
    if (f.size() < 3 || f[0] != name) return false;
    if (const auto id = Id(f[2])) uid = static_cast<uid_t>(*id);
    return uid.has_value();
  });
  return uid;
}

std::string LocalUserName(uid_t uid) {
  std::string name = std::to_string(uid);
  AnyLine(DatabaseText("/etc/passwd"), [&](const LineFields& f) {
    if (f.size() < 3 || Id(f[2]) != uid) return false;
    name = std::string(f[0]);
    return true;
  });
  return name;
}

std::string LocalGroupName(gid_t gid) {
  std::string name = std::to_string(gid);
  AnyLine(DatabaseText("/etc/group"), [&](const LineFields& f) {
    if (f.size() < 3 || Id(f[2]) != gid) return false;
    name = std::string(f[0]);
    return true;
  });
  return name;
}

std::vector<std::string> GroupMemberNames(gid_t gid) {
  std::vector<std::string> names;
  const std::string passwd = DatabaseText("/etc/passwd");
  const std::string group = DatabaseText("/etc/group");
  AnyLine(passwd, [&](const LineFields& f) {
    if (f.size() < 4) return false;
    const auto uid = Id(f[2]);
    if (uid && MemberOfTexts(passwd, group, static_cast<uid_t>(*uid), gid))
      names.push_back(std::string(f[0]));
    return false;
  });
  return names;
}

bool MemberOf(uid_t uid, gid_t gid) {
  return MemberOfTexts(DatabaseText("/etc/passwd"), DatabaseText("/etc/group"), uid, gid);
}

bool MemberOfIn(std::string_view passwd, std::string_view group, uid_t uid, gid_t gid) {
  return MemberOfTexts(passwd, group, uid, gid);
}

bool DoorUsers::Includes(uid_t uid) const {
  return uid == 0 || uid == user || (group && MemberOf(uid, *group));
}

DoorUsers DoorUsersOf(uid_t user, std::optional<gid_t> gameGroup) {
  DoorUsers users;
  users.user = user;
  if (gameGroup && MemberOf(user, *gameGroup)) users.group = gameGroup;
  return users;
}

DoorUsers FileDoorUsers(gid_t directoryGroup) {
  return DoorUsers{::geteuid(), directoryGroup};
}

}  // namespace hk
