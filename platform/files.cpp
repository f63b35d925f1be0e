/*
 * Finds the Linux file behind a DOS name and answers questions about it. Locate walks the name one
 * component at a time from an open directory, asks Match for the spelling on disk and follows
 * links by hand, checking who owns them. Opening, Exists, Size and Stamp then work from the
 * directory descriptor and entry it returns. Spellings once chosen stay in chosen_ and steer later
 * lookups, which is how PreferSpelling takes effect. Note passes each message key to the handler
 * at most once.
 */
#include "platform/files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <deque>

#include "platform/file_system_parts.hpp"
#include "terminal/text.hpp"

namespace hk {

using namespace file_parts;

// The two answers differ: a door user's file with mode 0644 fails the first test, as others may
// read it, but passes the second.
FileReach ReachOf(const struct stat& st, gid_t directoryGroup) {
  return {PrivateFileStat(st, directoryGroup), WrittenByDoorUsers(st, directoryGroup)};
}

std::string DosDirectory(std::string_view dosName) {
  const size_t slash = dosName.find_last_of("\\/");
  if (slash == std::string_view::npos) return ".";
  // The separator stays when it is the root itself: "\X" gives "\" and "C:\X" gives "C:\", while
  // "A\X" gives "A".
  if (slash == 0 || (slash == 2 && dosName[1] == ':'))
    return std::string(dosName.substr(0, 1 + slash));
  return std::string(dosName.substr(0, slash));
}

std::vector<std::string> SplitLines(std::string_view text, size_t maxLineBytes) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    const size_t lf = text.find('\n');
    std::string_view line = text.substr(0, lf);
    text = lf == std::string_view::npos ? std::string_view() : text.substr(lf + 1);
    // A CR goes only as part of a CR LF pair, so one at the end of an unfinished last line is
    // kept. "a\r\n\nb" gives "a", "" and "b"; a final LF adds no empty line.
    if (lf != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line.substr(0, maxLineBytes));
  }
  return lines;
}

// base_ is never left empty here, which Shown needs when it looks at base_[0].
FileSystem::FileSystem(std::string baseDir) : base_(baseDir.empty() ? "." : std::move(baseDir)) {}

std::string FileSystem::Shown(const std::string& path) const {
  std::string shown = path;
  char base[PATH_MAX];
  // Paths under a relative base directory ("." in the door) are shown from the root.
  if (shown.compare(0, base_.size(), base_) == 0 && base_[0] != '/' &&
      ::realpath(base_.c_str(), base) != nullptr)
    shown = base + shown.substr(base_.size());
  return WithoutControlBytes(shown);
}

std::string FileSystem::PathOf(std::string_view dosName) const {
  try {
    return Shown(Locate(dosName, true).path);
  } catch (const RuntimeError&) {
    // A name that leads nowhere (an empty one, a loop of links) is shown as it was asked.
    std::string asked(dosName);
    std::replace(asked.begin(), asked.end(), '\\', '/');
    return Shown(asked.empty() || asked[0] == '/' ? asked : Joined(base_, asked));
  }
}

void FileSystem::Note(const std::string& key, const std::string& text) const {
  // The handler writes the error log through this file system; what that write might
  // note in turn is dropped rather than looping.
  if (!noteHandler_ || noting_ || !noted_.insert(key).second) return;
  noting_ = true;
  try {
    noteHandler_(text);
  } catch (...) {
    noting_ = false;
    throw;
  }
  noting_ = false;
}

// The entry of the open directory `dir` that `name` stands for: the one chosen before in
// this run; else the entry of that exact spelling when `preferAsked`; else the first in
// byte order of the entries equal to it without regard to case. The name itself when
// nothing matches (or the directory cannot be listed).
std::string FileSystem::Match(int dir, const std::string& dirPath, const std::string& name,
                              bool preferAsked) const {
  // Device and inode identify the directory, so paths that reach it by different routes share one
  // choice.
  const std::string key = DirectoryKey(dir) + "/" + Folded(name);
  const auto known = chosen_.find(key);
  // A remembered choice is returned without listing the directory or checking that the entry still
  // exists.
  if (known != chosen_.end() && !preferAsked) return known->second;

  std::vector<std::string> variants;
  const int listFd = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listFd >= 0) {
    if (DIR* d = ::fdopendir(listFd)) {
      while (const dirent* e = ::readdir(d)) {
        const std::string_view entry(e->d_name);
        if (entry.size() == name.size() && Folded(entry) == Folded(name))
          variants.emplace_back(entry);
      }
      ::closedir(d);
    } else {
      ::close(listFd);
    }
  } else {
    // A directory we may search but not list: only the exact spelling can be found.
    struct stat st {};
    if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) variants.push_back(name);
  }
  // Nothing is remembered here, but an earlier choice still wins, so a file that was removed is
  // created again under the same spelling.
  if (variants.empty()) return known != chosen_.end() ? known->second : name;
  // Sorting makes the choice independent of the order readdir gives. Capitals come first in byte
  // order: "DATA" is taken before "data".
  std::sort(variants.begin(), variants.end());

  const bool asked =
      preferAsked && std::find(variants.begin(), variants.end(), name) != variants.end();
  const std::string choice = asked ? name : known != chosen_.end() ? known->second : variants[0];
  chosen_[key] = choice;
  if (variants.size() > 1) {
    std::string list;
    for (const std::string& v : variants)
      list += (list.empty() ? "" : " and ") + WithoutControlBytes(v);
    Note(key, "in " + Shown(dirPath) + " " + list + " differ only in case; " +
                  WithoutControlBytes(choice) + " is used" + (asked ? " as written" : ""));
  }
  return choice;
}

// With followLast false, a link in the last place is returned as the entry itself, which lets
// Remove delete the link and not its target. A missing directory is reported through dirMissing,
// not thrown, so each caller decides what that means.
FileSystem::Place FileSystem::Locate(std::string_view dosName, bool followLast,
                                     bool preferAsked) const {
  std::string name(dosName);
  // The drive letter is dropped whatever it is: "C:\DATA" starts from "/", "C:DATA" from the base
  // directory, and "C:" alone fails as empty.
  if (name.size() >= 2 && name[1] == ':' &&
      ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'))) {
    name.erase(0, 2);
  }
  if (name.empty() || name.find('\0') != std::string::npos) FailWhy(kBadFileName, "an empty name");
  std::replace(name.begin(), name.end(), '\\', '/');

  // The components still to walk; those of a link's target are not part of the asked path.
  struct Part {
    std::string name;
    bool asked;
  };
  std::deque<Part> parts;
  // Splits at slashes and drops empty parts and ".", so "a//./b" gives a and b; ".." is kept for
  // the walk. A link's target goes in front, ahead of the components that follow the link.
  const auto push = [&parts](std::string_view text, bool asked, bool front) {
    std::vector<Part> found;
    size_t pos = 0;
    while (pos <= text.size()) {
      size_t end = text.find('/', pos);
      if (end == std::string_view::npos) end = text.size();
      const std::string_view c = text.substr(pos, end - pos);
      if (!c.empty() && c != ".") found.push_back({std::string(c), asked});
      pos = end + 1;
    }
    if (front) {
      parts.insert(parts.begin(), found.begin(), found.end());
    } else {
      parts.insert(parts.end(), found.begin(), found.end());
    }
  };
  push(name, true, false);

  Place p;
  const bool absolute = name[0] == '/';
  p.path = absolute ? "/" : base_;
  p.dir = Fd(::open(absolute ? "/" : base_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  p.dirMissing = p.dir.get() < 0;
  if (p.dirMissing) p.missingErr = errno;
  p.name = ".";
  std::string dirPath = p.path;
  int links = 0;

  while (!parts.empty()) {
    const Part part = parts.front();
    parts.pop_front();
    const bool last = parts.empty();
    // The walk is over, but the asked components are still added so that the path can be shown in
    // full.
    if (p.dirMissing) {
      if (part.asked) p.path = Joined(p.path, part.name);
      continue;
    }
    const std::string entry =
        part.name == ".." ? part.name : Match(p.dir.get(), dirPath, part.name, preferAsked);
    if (part.asked) p.path = Joined(p.path, entry);
    // Must come before the open and the link check below, or the last link would be followed.
    if (last && !followLast) {
      p.name = entry;
      break;
    }
    // O_PATH with O_NOFOLLOW opens a link itself, so the owner check and readlinkat below act on
    // the same object, even if the entry is replaced in between.
    Fd fd(::openat(p.dir.get(), entry.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0) {
      // What is not there is created under this name, or the call on it fails.
      if (last) {
        p.name = entry;
        break;
      }
      if (errno != ENOENT && errno != ENOTDIR) FailSys(errno);
      p.dirMissing = true;
      p.missingErr = errno;
      continue;
    }
    if (S_ISLNK(st.st_mode)) {
      const std::string linkPath = Joined(dirPath, entry);
      if (!Trusted(st.st_uid)) {
        Note("link:" + linkPath, "refused the link " + Shown(linkPath) + " owned by user " +
                                     std::to_string(st.st_uid) + ", not by the door's user " +
                                     std::to_string(::geteuid()) + " or root");
        throw Refused{{.number = kPermissionDenied, .why = "a link of another user on the way"}};
      }
      // The count covers the whole walk, not one component, so a loop of links ends at the 41st
      // with error 75.
      if (++links > kMaxLinks) FailSys(ELOOP);
      char target[PATH_MAX];
      const ssize_t n = ::readlinkat(fd.get(), "", target, sizeof target);
      // readlinkat adds no terminator and cuts silently, so a completely filled buffer counts as
      // possibly cut.
      if (n <= 0 || static_cast<size_t>(n) >= sizeof target)
        FailWhy(kPathFileAccess, "an unreadable link");
      const std::string_view to(target, static_cast<size_t>(n));
      // A relative target continues from p.dir, which is still the directory that holds the link.
      if (to[0] == '/') {
        p.dir = Fd(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
        dirPath = "/";
      }
      // Target parts are marked as not asked: if DATA links to "/srv/d", "DATA\X" still gets a
      // path ending in DATA/X while the descriptors move through srv and d.
      push(to, false, true);
      if (parts.empty()) {
        // The link names "/" itself.
        p.name = ".";
        break;
      }
      continue;
    }
    if (last) {
      p.name = entry;
      break;
    }
    if (!S_ISDIR(st.st_mode)) {
      p.dirMissing = true;
      p.missingErr = ENOTDIR;
      continue;
    }
    // The move closes the previous directory; from here the next component is looked up in this
    // one.
    p.dir = std::move(fd);
    dirPath = Joined(dirPath, entry);
  }
  return p;
}

void FileSystem::PreferSpelling(std::string_view asWritten) {
  try {
    // Run for its side effect: Match records the written spelling of each component found, and
    // later lookups without preferAsked reuse it.
    Locate(asWritten, true, true);
  } catch (const RuntimeError&) {
    // The open that follows reports what is wrong with the name.
  }
}

std::string FileSystem::Resolve(std::string_view dosName) const {
  return Naming(dosName, [&]() -> std::string { return Locate(dosName, true).path; });
}

// Opens the regular file a DOS name leads to, with `flags` (O_CREAT creates it
// `createMode` less the umask). Never blocks in the open; anything but a regular file is error 75.
int FileSystem::OpenRegular(std::string_view dosName, int flags, mode_t createMode) const {
  return OpenRegularIn(dosName, flags, createMode, nullptr);
}

int FileSystem::OpenRegularIn(std::string_view dosName, int flags, mode_t createMode,
                              gid_t* directoryGroup) const {
  const Place p = Locate(dosName, true);
  p.RequireDirectory();
  if (directoryGroup != nullptr) *directoryGroup = DirectoryGroup(p.dir.get());
  // Locate has already followed the links, so O_NOFOLLOW makes the open fail if a link has since
  // taken the entry's place. O_NONBLOCK keeps a FIFO from stalling the open until the check below
  // rejects it.
  Fd fd(::openat(p.dir.get(), p.name.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                 createMode));
  if (fd.get() < 0) p.Fail(errno);
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) FailWhy(kPathFileAccess, kNotRegular);
  return fd.release();
}

bool FileSystem::Exists(std::string_view dosName) const {
  return Naming(dosName, [&]() -> bool {
    try {
      const Place p = Locate(dosName, true);
      if (p.dirMissing) return false;
      // The file is really opened, so one that cannot be read counts as absent; a FIFO or device
      // that opens counts as present.
      Fd fd(::openat(p.dir.get(), p.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
      struct stat st {};
      return fd.get() >= 0 && ::fstat(fd.get(), &st) == 0 && !S_ISDIR(st.st_mode);
    } catch (const Refused&) {
      throw;
    } catch (const RuntimeError&) {
      return false;
    }
  });
}

RuntimeError FileSystem::ReadFailure(std::string_view dosName) const {
  try {
    // The descriptor is closed at once; only the error matters, and a default RuntimeError means
    // the open succeeded.
    Naming(dosName, [&] { const Fd fd(OpenRegular(dosName, O_RDONLY)); });
  } catch (const RuntimeError& e) {
    return e;
  }
  return {};
}

// An absent entry gives nullopt and other failures throw. Size and Stamp call this inside Naming.
std::optional<struct stat> FileSystem::EntryStatus(std::string_view dosName) const {
  const Place p = Locate(dosName, true);
  if (p.dirMissing) return std::nullopt;
  struct stat st {};
  if (::fstatat(p.dir.get(), p.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
    p.Fail(errno);
  }
  return st;
}

std::optional<int64_t> FileSystem::Size(std::string_view dosName) const {
  return Naming(dosName, [&]() -> std::optional<int64_t> {
    const std::optional<struct stat> st = EntryStatus(dosName);
    // A directory has no size here and reads as absent, whereas Stamp raises error 75 for it.
    if (!st || S_ISDIR(st->st_mode)) return std::nullopt;
    if (!S_ISREG(st->st_mode)) FailWhy(kPathFileAccess, kNotRegular);
    return static_cast<int64_t>(st->st_size);
  });
}

std::optional<FileStamp> FileSystem::Stamp(std::string_view dosName) const {
  return Naming(dosName, [&]() -> std::optional<FileStamp> {
    const std::optional<struct stat> st = EntryStatus(dosName);
    if (!st) return std::nullopt;
    if (!S_ISREG(st->st_mode)) FailWhy(kPathFileAccess, kNotRegular);
    return StampOf(*st);
  });
}

}  // namespace hk
