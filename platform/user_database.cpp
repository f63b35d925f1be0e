#include "platform/user_database.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <vector>

namespace hk {

namespace {

// The most of a database file that is read.
constexpr size_t kMaxDatabaseBytes = 16u << 20;

// A decimal id of the database; nullopt for anything else.
std::optional<unsigned long> Id(const std::string& text) {
  if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  return std::stoul(text);
}

// Whether the comma-separated `members` name `name`.
bool Lists(const std::string& members, const std::string& name) {
  size_t at = 0;
  while (at <= members.size()) {
    size_t comma = members.find(',', at);
    if (comma == std::string::npos) comma = members.size();
    if (comma > at && members.compare(at, comma - at, name) == 0) return true;
    at = comma + 1;
  }
  return false;
}

// The colon-separated fields of each line of a database file's text.
std::vector<std::vector<std::string>> Fields(std::string_view text) {
  std::vector<std::vector<std::string>> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t nl = text.find('\n', at);
    if (nl == std::string::npos) nl = text.size();
    std::vector<std::string> fields;
    size_t f = at;
    for (;;) {
      const size_t colon = text.find(':', f);
      if (colon == std::string::npos || colon >= nl) {
        fields.emplace_back(text.substr(f, nl - f));
        break;
      }
      fields.emplace_back(text.substr(f, colon - f));
      f = colon + 1;
    }
    lines.push_back(std::move(fields));
    at = nl + 1;
  }
  return lines;
}

// The fields of the lines of a file of the local user database; none when it cannot be
// read.
std::vector<std::vector<std::string>> DatabaseLines(const char* path) {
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
  return Fields(text);
}

// The membership rule over the fields of the two files.
bool MemberOfIn(const std::vector<std::vector<std::string>>& passwd,
                const std::vector<std::vector<std::string>>& group, uid_t uid, gid_t gid) {
  std::string name;
  for (const auto& f : passwd) {
    if (f.size() < 4 || Id(f[2]) != uid) continue;
    if (Id(f[3]) == gid) return true;
    name = f[0];
    break;
  }
  if (name.empty()) return false;
  for (const auto& f : group)
    if (f.size() >= 4 && Id(f[2]) == gid && Lists(f[3], name)) return true;
  return false;
}

}  // namespace

std::optional<uid_t> LocalUserId(const std::string& name) {
  for (const auto& f : DatabaseLines("/etc/passwd"))
    if (f.size() >= 3 && f[0] == name) {
      if (const auto id = Id(f[2])) return static_cast<uid_t>(*id);
    }
  return std::nullopt;
}

std::string LocalUserName(uid_t uid) {
  for (const auto& f : DatabaseLines("/etc/passwd"))
    if (f.size() >= 3 && Id(f[2]) == uid) return f[0];
  return std::to_string(uid);
}

bool MemberOf(uid_t uid, gid_t gid) {
  return MemberOfIn(DatabaseLines("/etc/passwd"), DatabaseLines("/etc/group"), uid, gid);
}

bool MemberOfIn(std::string_view passwd, std::string_view group, uid_t uid, gid_t gid) {
  return MemberOfIn(Fields(passwd), Fields(group), uid, gid);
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
