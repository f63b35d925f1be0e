#include "platform/files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>

#include "platform/descriptors.hpp"
#include "platform/program_end.hpp"
#include "terminal/text.hpp"

namespace hk {

namespace {

// Error classes of the DOS program's run-time errors.
constexpr int16_t kFileNotFound = 53;
constexpr int16_t kDiskFull = 61;
constexpr int16_t kBadFileName = 64;
constexpr int16_t kPermissionDenied = 70;
constexpr int16_t kPathFileAccess = 75;
constexpr int16_t kPathNotFound = 76;

// Links followed while finding one name, as the kernel allows.
constexpr int kMaxLinks = 40;

[[noreturn]] void Fail(int16_t number) {
  throw RuntimeError{number, 0};
}

// A link the door may not follow or a data file it may not trust: error 70, which
// Exists passes on instead of answering "no such file".
struct Refused : RuntimeError {};

// The run-time error class of a failed system call.
int16_t ErrorClass(int err) {
  switch (err) {
    case ENOENT:
      return kFileNotFound;
    case ENOTDIR:
      return kPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
      return kPermissionDenied;
    case ENOSPC:
    case EFBIG:
    case EDQUOT:
      return kDiskFull;
    case ENAMETOOLONG:
    case EINVAL:
      return kBadFileName;
    default:
      return kPathFileAccess;
  }
}

char Lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string Folded(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = Lower(c);
  return out;
}

// A path joined from a directory path and an entry.
std::string Joined(const std::string& dir, std::string_view entry) {
  return (dir.empty() || dir.back() == '/' ? dir : dir + "/") + std::string(entry);
}

// Writes all of `data` to `fd` from offset `at`, through partial writes and
// interruptions; errno on failure.
bool WriteAllAt(int fd, std::string_view data, off_t at) {
  while (!data.empty()) {
    const ssize_t n = ::pwrite(fd, data.data(), data.size(), at);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) {
      errno = ENOSPC;
      return false;
    }
    data.remove_prefix(static_cast<size_t>(n));
    at += n;
  }
  return true;
}

// The first slice of a lock wait and the longest one.
constexpr int kFirstLockSliceMs = 10;
constexpr int kLongestLockSliceMs = 200;

// Makes sure the blocks for `newSize` bytes exist before a rewrite in place, so that a
// full disk fails here and not half-way through the bytes. Without room the file is
// left at its old size.
bool Reserve(int fd, off_t oldSize, off_t newSize) {
  if (newSize <= oldSize) return true;
  for (;;) {
    if (::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, newSize) == 0) return true;
    if (errno != EINTR) break;
  }
  if (errno != EOPNOTSUPP && errno != ENOSYS) return false;
  // A file system without that mode: reserve by growing the file (the write fills it).
  const int err = ::posix_fallocate(fd, 0, newSize);
  if (err == 0) return true;
  if (::ftruncate(fd, oldSize) != 0) {
    // Already failing; the size is set again when the old bytes go back.
  }
  errno = err;
  return false;
}

// A descriptor closed when it goes out of scope.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(Fd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      if (fd_ >= 0) ::close(fd_);
      fd_ = other.fd_;
      other.fd_ = -1;
    }
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  // Closes now; false (errno set) when the close reports a write error.
  bool Close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0 || errno == EINTR;
  }

 private:
  int fd_;
};

// The key of an open directory: its device and inode, whatever path led to it.
std::string DirectoryKey(int dir) {
  struct stat st {};
  if (::fstat(dir, &st) != 0) return {};
  return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
}

// True when a file owned by `uid` may steer the door: it is the door's own or root's.
bool Trusted(uid_t uid) {
  return uid == ::geteuid() || uid == 0;
}

// The fields of the lines of a colon-separated system database file (/etc/passwd,
// /etc/group) whose field `keyField` is `key`; empty when none.
std::vector<std::string> DatabaseEntry(const char* path, size_t keyField, const std::string& key) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  std::string content;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || content.size() > (16u << 20)) break;
    content.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  for (const std::string& line : SplitLines(content, SIZE_MAX)) {
    std::vector<std::string> fields;
    size_t pos = 0;
    for (;;) {
      const size_t colon = line.find(':', pos);
      fields.push_back(line.substr(pos, colon == std::string::npos ? colon : colon - pos));
      if (colon == std::string::npos) break;
      pos = colon + 1;
    }
    if (fields.size() > keyField && fields[keyField] == key) return fields;
  }
  return {};
}

// True when the local user database makes `uid` a member of `gid`: as its primary group or
// in the group's list of members. Read from the files themselves (the door is linked
// statically and asks no name service); a user known only to a directory service counts
// as no member.
bool GroupHolds(gid_t gid, uid_t uid) {
  const std::vector<std::string> user = DatabaseEntry("/etc/passwd", 2, std::to_string(uid));
  if (user.size() < 4) return false;
  if (user[3] == std::to_string(gid)) return true;
  const std::vector<std::string> group = DatabaseEntry("/etc/group", 2, std::to_string(gid));
  if (group.size() < 4) return false;
  size_t pos = 0;
  const std::string& members = group[3];
  while (pos <= members.size()) {
    size_t comma = members.find(',', pos);
    if (comma == std::string::npos) comma = members.size();
    if (members.compare(pos, comma - pos, user[0]) == 0 && comma - pos == user[0].size())
      return true;
    pos = comma + 1;
  }
  return false;
}

// The group of the directory `dir` (an open directory); the door's own group when unknown.
gid_t DirectoryGroup(int dir) {
  struct stat st {};
  return ::fstat(dir, &st) == 0 ? st.st_gid : ::getegid();
}

// True when only the door's users can open the file: a regular file of a door user with no
// access for others and group access only for the directory's group.
bool PrivateFileStat(const struct stat& st, gid_t directoryGroup) {
  return S_ISREG(st.st_mode) && DoorUser(st.st_uid, directoryGroup) && (st.st_mode & 0007) == 0 &&
         ((st.st_mode & 0070) == 0 || st.st_gid == directoryGroup);
}

// True when no user but the door's users can write the file.
bool WrittenByDoorUsers(const struct stat& st, gid_t directoryGroup) {
  return DoorUser(st.st_uid, directoryGroup) && (st.st_mode & 0002) == 0 &&
         ((st.st_mode & 0020) == 0 || st.st_gid == directoryGroup);
}

FileStamp StampOf(const struct stat& st) {
  return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino),
          static_cast<uint64_t>(st.st_size),
          int64_t{st.st_mtim.tv_sec} * 1'000'000'000 + st.st_mtim.tv_nsec,
          int64_t{st.st_ctim.tv_sec} * 1'000'000'000 + st.st_ctim.tv_nsec};
}

// True when `a` and `b` are the same file.
bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The pid of a name .hk<pid>-<n>.tmp, or 0 when the name is not of that form.
pid_t TemporaryPid(std::string_view name) {
  if (name.size() < 9 || name.substr(0, 3) != ".hk" || name.substr(name.size() - 4) != ".tmp")
    return 0;
  name = name.substr(3, name.size() - 7);
  const size_t dash = name.find('-');
  if (dash == 0 || dash == std::string_view::npos || dash + 1 == name.size() || dash > 9) return 0;
  pid_t pid = 0;
  for (size_t i = 0; i < name.size(); ++i) {
    if (i == dash) continue;
    if (name[i] < '0' || name[i] > '9') return 0;
    if (i < dash) pid = pid * 10 + (name[i] - '0');
  }
  return pid;
}

// Reads from `fd`'s position to its end, at most `maxBytes` in all; errno on failure.
bool ReadRest(int fd, std::string& content, size_t maxBytes) {
  char buffer[65536];
  while (content.size() < maxBytes) {
    const size_t want = std::min(sizeof buffer, maxBytes - content.size());
    const ssize_t n = ::read(fd, buffer, want);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) break;
    content.append(buffer, static_cast<size_t>(n));
  }
  return true;
}

std::atomic<unsigned> tempCounter{0};

// Creates a temporary file of our own in `dir`: .hk<pid>-<n>.tmp, a short name so that
// even a file name at the length limit gets one. -1 with errno on failure.
int CreateTemporary(int dir, mode_t mode, std::string& name) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = ".hk" + std::to_string(::getpid()) + "-" + std::to_string(tempCounter++) + ".tmp";
    const int fd =
        ::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

}  // namespace

// Where a DOS name leads: the open directory that holds (or would hold) the file, and
// the file's entry in it. Every later step works from the descriptor, so what was
// checked on the way is what is used.
struct FileSystem::Place {
  Fd dir;
  std::string name;         // the entry in `dir` ("." or ".." for a directory itself)
  std::string path;         // the Linux path as asked, for Resolve
  bool dirMissing = false;  // a directory on the way does not exist

  // The error class of a failed call on the entry.
  [[noreturn]] void Fail(int err) const {
    if (dirMissing) hk::Fail(kPathNotFound);
    hk::Fail(ErrorClass(err));
  }
  // Fails with "path not found" when the directory does not exist.
  void RequireDirectory() const {
    if (dirMissing) hk::Fail(kPathNotFound);
  }
};

bool DoorUser(uid_t uid, gid_t directoryGroup) {
  return Trusted(uid) || GroupHolds(directoryGroup, uid);
}

std::string DosDirectory(std::string_view dosName) {
  const size_t slash = dosName.find_last_of("\\/");
  if (slash == std::string_view::npos) return ".";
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
    if (lf != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line.substr(0, maxLineBytes));
  }
  return lines;
}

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
  const std::string key = DirectoryKey(dir) + "/" + Folded(name);
  const auto known = chosen_.find(key);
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
  if (variants.empty()) return known != chosen_.end() ? known->second : name;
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

FileSystem::Place FileSystem::Locate(std::string_view dosName, bool followLast,
                                     bool preferAsked) const {
  std::string name(dosName);
  if (name.size() >= 2 && name[1] == ':' &&
      ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'))) {
    name.erase(0, 2);
  }
  if (name.empty() || name.find('\0') != std::string::npos) Fail(kBadFileName);
  std::replace(name.begin(), name.end(), '\\', '/');

  // The components still to walk; those of a link's target are not part of the asked path.
  struct Part {
    std::string name;
    bool asked;
  };
  std::deque<Part> parts;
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
  p.name = ".";
  std::string dirPath = p.path;
  int links = 0;

  while (!parts.empty()) {
    const Part part = parts.front();
    parts.pop_front();
    const bool last = parts.empty();
    if (p.dirMissing) {
      if (part.asked) p.path = Joined(p.path, part.name);
      continue;
    }
    const std::string entry =
        part.name == ".." ? part.name : Match(p.dir.get(), dirPath, part.name, preferAsked);
    if (part.asked) p.path = Joined(p.path, entry);
    if (last && !followLast) {
      p.name = entry;
      break;
    }
    Fd fd(::openat(p.dir.get(), entry.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0) {
      // What is not there is created under this name, or the call on it fails.
      if (last) {
        p.name = entry;
        break;
      }
      if (errno != ENOENT && errno != ENOTDIR) Fail(ErrorClass(errno));
      p.dirMissing = true;
      continue;
    }
    if (S_ISLNK(st.st_mode)) {
      const std::string linkPath = Joined(dirPath, entry);
      if (!Trusted(st.st_uid)) {
        Note("link:" + linkPath, "refused the link " + Shown(linkPath) + " owned by user " +
                                     std::to_string(st.st_uid) + ", not by the door's user " +
                                     std::to_string(::geteuid()) + " or root");
        throw Refused{{kPermissionDenied, 0}};
      }
      if (++links > kMaxLinks) Fail(kPathFileAccess);
      char target[PATH_MAX];
      const ssize_t n = ::readlinkat(fd.get(), "", target, sizeof target);
      if (n <= 0 || static_cast<size_t>(n) >= sizeof target) Fail(kPathFileAccess);
      const std::string_view to(target, static_cast<size_t>(n));
      if (to[0] == '/') {
        p.dir = Fd(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
        dirPath = "/";
      }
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
      continue;
    }
    p.dir = std::move(fd);
    dirPath = Joined(dirPath, entry);
  }
  return p;
}

void FileSystem::PreferSpelling(std::string_view asWritten) {
  try {
    Locate(asWritten, true, true);
  } catch (const RuntimeError&) {
    // The open that follows reports what is wrong with the name.
  }
}

std::string FileSystem::Resolve(std::string_view dosName) const {
  return Locate(dosName, true).path;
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
  Fd fd(::openat(p.dir.get(), p.name.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                 createMode));
  if (fd.get() < 0) p.Fail(errno);
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) Fail(kPathFileAccess);
  return fd.release();
}

void FileSystem::WaitBounded(const std::function<bool()>& attempt) const {
  if (attempt()) return;
  RealClock systemClock;
  Clock& clock = lockWait_.clock ? *lockWait_.clock : systemClock;
  const int64_t until = clock.MonotonicMicros() + lockWait_.boundMicros;
  int slice = kFirstLockSliceMs;
  for (;;) {
    const int64_t left = until - clock.MonotonicMicros();
    if (left <= 0) Fail(kPathFileAccess);
    const int ms = static_cast<int>(std::min<int64_t>(slice, (left + 999) / 1000));
    if (lockWait_.pause) {
      if (!lockWait_.pause(ms)) Fail(kPathFileAccess);
    } else {
      clock.WaitReadable({}, ms);
    }
    if (attempt()) return;
    slice = std::min(slice * 2, kLongestLockSliceMs);
  }
}

bool FileSystem::Exists(std::string_view dosName) const {
  try {
    const Place p = Locate(dosName, true);
    if (p.dirMissing) return false;
    Fd fd(::openat(p.dir.get(), p.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    return fd.get() >= 0 && ::fstat(fd.get(), &st) == 0 && !S_ISDIR(st.st_mode);
  } catch (const Refused&) {
    throw;
  } catch (const RuntimeError&) {
    return false;
  }
}

int64_t FileSystem::Size(std::string_view dosName) const {
  const Place p = Locate(dosName, true);
  if (p.dirMissing) return -1;
  struct stat st {};
  if (::fstatat(p.dir.get(), p.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return -1;
    p.Fail(errno);
  }
  if (S_ISDIR(st.st_mode)) return -1;
  if (!S_ISREG(st.st_mode)) Fail(kPathFileAccess);
  return static_cast<int64_t>(st.st_size);
}

std::optional<FileStamp> FileSystem::Stamp(std::string_view dosName) const {
  const Place p = Locate(dosName, true);
  if (p.dirMissing) return std::nullopt;
  struct stat st {};
  if (::fstatat(p.dir.get(), p.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
    p.Fail(errno);
  }
  if (!S_ISREG(st.st_mode)) Fail(kPathFileAccess);
  return StampOf(st);
}

std::string FileSystem::ReadAll(std::string_view dosName, size_t maxBytes) const {
  Fd fd(OpenRegular(dosName, O_RDONLY));
  std::string content;
  if (!ReadRest(fd.get(), content, maxBytes)) Fail(ErrorClass(errno));
  return content;
}

std::vector<std::string> FileSystem::ReadLines(std::string_view dosName) const {
  return SplitLines(ReadAll(dosName));
}

FileReader FileSystem::OpenReader(std::string_view dosName) const {
  gid_t group = 0;
  Fd fd(OpenRegularIn(dosName, O_RDONLY, 0644, &group));
  FileReader reader(fd.release(), true);
  struct stat st {};
  reader.doorUsersOnly_ = ::fstat(reader.fd_, &st) == 0 && WrittenByDoorUsers(st, group);
  return reader;
}

FileStamp FileReader::Stamp() const {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) Fail(ErrorClass(errno));
  return StampOf(st);
}

FileReader::FileReader(int fd, bool owned) : fd_(fd), owned_(owned) {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) {
    const int err = errno;
    if (owned_) ::close(fd_);
    Fail(ErrorClass(err));
  }
  size_ = static_cast<int64_t>(st.st_size);
}

FileReader::FileReader(FileReader&& other) noexcept
    : fd_(other.fd_),
      owned_(other.owned_),
      size_(other.size_),
      doorUsersOnly_(other.doorUsersOnly_) {
  other.owned_ = false;
}

FileReader::~FileReader() {
  if (owned_) ::close(fd_);
}

std::string FileReader::ReadAt(uint64_t offset, size_t count) const {
  std::string bytes(count, '\0');
  size_t got = 0;
  while (got < count) {
    const ssize_t n =
        ::pread(fd_, bytes.data() + got, count - got, static_cast<off_t>(offset + got));
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail(ErrorClass(errno));
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  bytes.resize(got);
  return bytes;
}

void FileReader::ReadPieces(const std::function<void(std::string_view)>& piece,
                            uint64_t offset) const {
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::pread(fd_, buffer, sizeof buffer, static_cast<off_t>(offset));
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail(ErrorClass(errno));
    }
    if (n == 0) return;
    offset += static_cast<uint64_t>(n);
    piece(std::string_view(buffer, static_cast<size_t>(n)));
  }
}

std::vector<std::string> FileSystem::ReadTrustedLines(std::string_view dosName) const {
  Fd fd(OpenRegular(dosName, O_RDONLY));
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) Fail(ErrorClass(errno));
  if (!Trusted(st.st_uid)) {
    const std::string path = Shown(Resolve(dosName));
    Note("data:" + path, "refused the paths named in " + path + ", owned by user " +
                             std::to_string(st.st_uid) + ", not by the door's user " +
                             std::to_string(::geteuid()) + " or root");
    throw Refused{{kPermissionDenied, 0}};
  }
  std::string content;
  if (!ReadRest(fd.get(), content, 64u << 20)) Fail(ErrorClass(errno));
  return SplitLines(content);
}

namespace {

// Rewrites the regular file `name` in `dir` in place, for a directory that cannot take
// a temporary file: the new size is reserved first and the old bytes are kept, so a
// failure part-way puts them back.
void RewriteInPlace(int dir, const std::string& name, std::string_view content,
                    const struct stat& before) {
  Fd fd(::openat(dir, name.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) Fail(ErrorClass(errno));
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_ino != before.st_ino ||
      st.st_dev != before.st_dev)
    Fail(kPathFileAccess);
  std::string old;
  if (!ReadRest(fd.get(), old, SIZE_MAX)) Fail(ErrorClass(errno));
  const auto oldSize = static_cast<off_t>(old.size());
  const auto newSize = static_cast<off_t>(content.size());
  if (!Reserve(fd.get(), oldSize, newSize)) Fail(ErrorClass(errno));
  if (WriteAllAt(fd.get(), content, 0) && ::ftruncate(fd.get(), newSize) == 0 &&
      ::fsync(fd.get()) == 0 && fd.Close())
    return;
  const int err = errno;
  if (fd.get() >= 0) {
    // Best effort: the failure is reported whether or not the old bytes went back.
    const bool restored = WriteAllAt(fd.get(), old, 0) && ::ftruncate(fd.get(), oldSize) == 0 &&
                          ::fsync(fd.get()) == 0;
    static_cast<void>(restored);
  }
  Fail(ErrorClass(err));
}

}  // namespace

void FileSystem::WriteAtomic(std::string_view dosName, std::string_view content,
                             bool durable) const {
  const Place p = Locate(dosName, true);
  p.RequireDirectory();
  if (p.name == "." || p.name == "..") Fail(kPathFileAccess);
  const int dir = p.dir.get();
  struct stat st {};
  bool existing = false;
  if (::fstatat(dir, p.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    if (!S_ISREG(st.st_mode)) Fail(kPathFileAccess);
    existing = true;
  } else if (errno != ENOENT) {
    p.Fail(errno);
  }

  std::string temp;
  Fd fd(CreateTemporary(dir, existing ? 0600 : 0644, temp));
  if (fd.get() < 0) {
    if (existing && (errno == EACCES || errno == EPERM)) {
      RewriteInPlace(dir, p.name, content, st);
      return;
    }
    p.Fail(errno);
  }
  const auto failAndClean = [&](int err) {
    if (fd.get() >= 0) fd.Close();
    ::unlinkat(dir, temp.c_str(), 0);
    Fail(ErrorClass(err));
  };
  if (existing) {
    // The owner first: a change of owner clears set-user-ID bits that the mode then
    // sets. Only root may give a file away; a member of the file's group keeps the group.
    const bool ownerKept = ::fchown(fd.get(), st.st_uid, st.st_gid) == 0;
    if (!ownerKept && ::fchown(fd.get(), static_cast<uid_t>(-1), st.st_gid) != 0) {
      // The file changes hands; it is still written.
    }
    const mode_t mode = st.st_mode & (ownerKept ? 07777 : 0777);
    if (::fchmod(fd.get(), mode) != 0) failAndClean(errno);
  }
  if (!WriteAll(fd.get(), content)) failAndClean(errno);
  if (durable && ::fsync(fd.get()) != 0) failAndClean(errno);
  if (!fd.Close()) failAndClean(errno);
  if (::renameat(dir, temp.c_str(), dir, p.name.c_str()) != 0) failAndClean(errno);
  if (!durable) return;

  const int dirFd = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    // Some file systems cannot sync a directory (EINVAL); the rename has happened anyway.
    const bool synced = ::fsync(dirFd) == 0 || errno == EINVAL;
    const int err = errno;
    ::close(dirFd);
    if (!synced) Fail(ErrorClass(err));
  }
}

void FileSystem::Append(std::string_view dosName, std::string_view content) const {
  Fd fd(OpenRegular(dosName, O_WRONLY | O_APPEND | O_CREAT));
  ssize_t n = -1;
  do {
    n = ::write(fd.get(), content.data(), content.size());
  } while (n < 0 && errno == EINTR);
  if (n < 0) Fail(ErrorClass(errno));
  if (static_cast<size_t>(n) < content.size()) {
    // A short write (a full disk, a size limit): its part is taken back while nothing of
    // another writer follows it, so no reader finds half a line.
    const int err = n == 0 ? ENOSPC : errno;
    const off_t end = ::lseek(fd.get(), 0, SEEK_CUR);
    struct stat st {};
    if (end >= n && ::fstat(fd.get(), &st) == 0 && st.st_size == end) {
      const bool taken = ::ftruncate(fd.get(), end - n) == 0;
      static_cast<void>(taken);
    }
    Fail(ErrorClass(err == 0 ? ENOSPC : err));
  }
  if (!fd.Close()) Fail(ErrorClass(errno));
}

FileStamp FileSystem::RewriteTail(std::string_view dosName,
                                  const std::function<FileTail(const FileReader&)>& tail) const {
  // The new text is written at the place the tail keeps, not at the end.
  Fd fd(OpenRegular(dosName, O_RDWR | O_CREAT));
  const FileReader file(fd.get(), false);
  const FileTail t = tail(file);
  const uint64_t size = static_cast<uint64_t>(file.Size());
  const uint64_t keep = std::min<uint64_t>(t.keep, size);
  const uint64_t end = keep + t.text.size();
  // What the new text covers of the old content: all that a failed write must put back.
  const std::string covered = file.ReadAt(keep, static_cast<size_t>(std::min(size, end) - keep));
  const auto restoreAndFail = [&](int err) {
    if (WriteAllAt(fd.get(), covered, static_cast<off_t>(keep))) {
      const bool restored = ::ftruncate(fd.get(), static_cast<off_t>(size)) == 0;
      static_cast<void>(restored);
    }
    Fail(ErrorClass(err));
  };
  if (!WriteAllAt(fd.get(), t.text, static_cast<off_t>(keep))) restoreAndFail(errno);
  if (end < size && ::ftruncate(fd.get(), static_cast<off_t>(end)) != 0) restoreAndFail(errno);
  const FileStamp after = file.Stamp();
  if (!fd.Close()) Fail(ErrorClass(errno));
  return after;
}

void FileSystem::Remove(std::string_view dosName) const {
  const Place p = Locate(dosName, false);
  if (p.dirMissing) return;
  if (p.name == "." || p.name == "..") Fail(kPathFileAccess);
  if (::unlinkat(p.dir.get(), p.name.c_str(), 0) != 0 && errno != ENOENT && errno != ENOTDIR)
    Fail(errno == EISDIR ? kPathFileAccess : ErrorClass(errno));
}

int FileSystem::RemoveStaleTemporaries(std::string_view dosDir) const {
  int removed = 0;
  try {
    const Place p = Locate(dosDir, true);
    if (p.dirMissing) return 0;
    const int dir =
        ::openat(p.dir.get(), p.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0) return 0;
    DIR* d = ::fdopendir(dir);
    if (d == nullptr) {
      ::close(dir);
      return 0;
    }
    while (const dirent* e = ::readdir(d)) {
      const pid_t pid = TemporaryPid(e->d_name);
      if (pid <= 0) continue;
      struct stat st {};
      // Only our user's own files, never a link or what another user left.
      if (::fstatat(dir, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
          st.st_uid != ::geteuid())
        continue;
      // A live process (of any user) may still be writing it.
      if (::kill(pid, 0) == 0 || errno != ESRCH) continue;
      if (::unlinkat(dir, e->d_name, 0) == 0) ++removed;
    }
    ::closedir(d);
  } catch (const RuntimeError&) {
    // A directory that cannot be reached keeps what is in it.
  }
  return removed;
}

namespace {

// Creates the file `name` in `dir` private to the door's users: 0660 with the directory's
// group where the door may give it that group, else 0600; whatever the umask. It appears
// under its name only when made, and never replaces a file there. False when the name
// exists; throws on other failures.
// A new empty temporary file in `dir`, 0660 with the directory's group where the door may
// give it that group, else 0600 (whatever the umask); its name in `temp`.
void CreatePrivateTemporary(int dir, std::string& temp) {
  Fd fd(CreateTemporary(dir, 0600, temp));
  if (fd.get() < 0) Fail(ErrorClass(errno));
  if (::fchown(fd.get(), static_cast<uid_t>(-1), DirectoryGroup(dir)) == 0 &&
      ::fchmod(fd.get(), 0660) != 0) {
    // It stays 0600.
  }
}

bool CreatePrivate(int dir, const std::string& name) {
  std::string temp;
  CreatePrivateTemporary(dir, temp);
  int made = ::renameat2(dir, temp.c_str(), dir, name.c_str(), RENAME_NOREPLACE);
  if (made != 0 && (errno == EINVAL || errno == ENOSYS)) {
    // A file system without that rename: a link does not replace either.
    made = ::linkat(dir, temp.c_str(), dir, name.c_str(), 0);
  }
  const int err = errno;
  ::unlinkat(dir, temp.c_str(), 0);
  if (made == 0) return true;
  if (err == EEXIST) return false;
  Fail(ErrorClass(err));
}

// What stood in the way of a range lock tried without waiting.
enum class InTheWay {
  kNothing,  // the lock is taken
  kReader,   // a read lock, and no write lock
  kWriter,   // a write lock
  kGone,     // a lock that went meanwhile
};

// Tries a lock of `type` on `length` bytes from `start` of `fd` (0: to the end and beyond)
// without waiting, and says what was in the way. Throws where the file system takes no
// range locks.
InTheWay TryRangeLock(int fd, short type, off_t start, off_t length) {
  const auto range = [&](short t) {
    struct flock r {};
    r.l_type = t;
    r.l_whence = SEEK_SET;
    r.l_start = start;
    r.l_len = length;
    return r;
  };
  for (;;) {
    struct flock want = range(type);
    if (::fcntl(fd, F_OFD_SETLK, &want) == 0) return InTheWay::kNothing;
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EACCES) Fail(kPathFileAccess);
    // A probe for a read lock finds write locks alone; one for a write lock, any lock.
    struct flock writers = range(F_RDLCK);
    if (::fcntl(fd, F_OFD_GETLK, &writers) != 0) Fail(kPathFileAccess);
    if (writers.l_type == F_WRLCK) return InTheWay::kWriter;
    if (type == F_RDLCK) return InTheWay::kGone;
    struct flock any = range(F_WRLCK);
    if (::fcntl(fd, F_OFD_GETLK, &any) != 0) Fail(kPathFileAccess);
    return any.l_type == F_RDLCK   ? InTheWay::kReader
           : any.l_type == F_WRLCK ? InTheWay::kWriter
                                   : InTheWay::kGone;
  }
}

// True when the entry `name` of `dir` is still the file open as `fd`.
bool StillNamed(int dir, const std::string& name, int fd) {
  struct stat named {
  }, open{};
  return ::fstatat(dir, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
         ::fstat(fd, &open) == 0 && SameFile(named, open);
}

}  // namespace

// A lock or claim file open for reading and writing where its name leads.
struct FileSystem::PrivateFile {
  Place place;
  Fd fd;
  bool isPrivate = false;
  struct stat st {};
};

FileSystem::PrivateFile FileSystem::OpenPrivate(std::string_view dosName) const {
  for (int attempt = 0;; ++attempt) {
    PrivateFile f{Locate(dosName, true), Fd(), false, {}};
    f.place.RequireDirectory();
    if (f.place.name == "." || f.place.name == "..") Fail(kPathFileAccess);
    const int dir = f.place.dir.get();
    const int flags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    f.fd = Fd(::openat(dir, f.place.name.c_str(), O_RDWR | flags));
    // One the door may only read is another user's: not fit, but its locks can be seen.
    bool readOnly = false;
    if (f.fd.get() < 0 && errno == EACCES) {
      f.fd = Fd(::openat(dir, f.place.name.c_str(), O_RDONLY | flags));
      readOnly = f.fd.get() >= 0;
      if (!readOnly) errno = EACCES;
    }
    if (f.fd.get() < 0) {
      if (errno != ENOENT || attempt >= 100) f.place.Fail(errno);
      CreatePrivate(dir, f.place.name);
      continue;
    }
    if (::fstat(f.fd.get(), &f.st) != 0 || !S_ISREG(f.st.st_mode)) Fail(kPathFileAccess);
    f.isPrivate = !readOnly && PrivateFileStat(f.st, DirectoryGroup(dir));
    return f;
  }
}

namespace {

// One file among those a name has led to in a run: its inode and its last status change.
std::string Identity(const struct stat& st) {
  return std::to_string(st.st_ino) + ":" + std::to_string(StampOf(st).ctimeNs);
}

// Why a lock or claim file is not used, for the note of its replacement.
std::string Unfit(const struct stat& st, bool privateFile) {
  if (!privateFile)
    return "owned by user " + std::to_string(st.st_uid) + ", mode " + [&] {
      char text[8];
      std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(st.st_mode & 07777));
      return std::string(text);
    }() + ", open to users other than the door's";
  return "read-locked by a process that is not a door run";
}

}  // namespace

FileLock::FileLock(const FileSystem& fs, std::string_view dosName) {
  fs.WaitBounded([&] {
    FileSystem::PrivateFile f = fs.OpenPrivate(dosName);
    const int dir = f.place.dir.get();
    const std::string& name = f.place.name;
    if (f.isPrivate) {
      const InTheWay inTheWay = TryRangeLock(f.fd.get(), F_WRLCK, 0, 0);
      if (inTheWay == InTheWay::kNothing) {
        // Taken: it counts only on the file the name still leads to.
        if (!StillNamed(dir, name, f.fd.get())) return false;
        fd_ = f.fd.release();
        return true;
      }
      // A door run holds it (or let it go meanwhile): wait.
      if (inTheWay != InTheWay::kReader) return false;
    }
    // The file is not fit for a lock: replaced by one made under "<name>.new", whose own
    // lock lets one replacement happen at a time.
    const std::string slotName = name + ".new";
    const auto openSlot = [&] {
      return Fd(::openat(dir, slotName.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    };
    Fd slot = openSlot();
    if (slot.get() < 0 && errno == ENOENT) {
      CreatePrivate(dir, slotName);
      slot = openSlot();
    }
    if (slot.get() < 0) {
      if (errno == ENOENT) return false;
      Fail(ErrorClass(errno));
    }
    struct stat slotStat {};
    if (::fstat(slot.get(), &slotStat) != 0 || !PrivateFileStat(slotStat, DirectoryGroup(dir))) {
      fs.Note("lock:" + fs.Shown(f.place.path + ".new"),
              "refused " + fs.Shown(f.place.path + ".new") +
                  ", which is not private to the door's users; the lock file " +
                  fs.Shown(f.place.path) + " cannot be replaced");
      Fail(kPathFileAccess);
    }
    if (TryRangeLock(slot.get(), F_WRLCK, 0, 0) != InTheWay::kNothing ||
        !StillNamed(dir, slotName, slot.get()) || !StillNamed(dir, name, f.fd.get()))
      return false;
    // No door run holds the old file, and none can take it while this read lock is held.
    if (TryRangeLock(f.fd.get(), F_RDLCK, 0, 0) != InTheWay::kNothing) return false;
    if (::renameat(dir, slotName.c_str(), dir, name.c_str()) != 0) Fail(ErrorClass(errno));
    fs.Note("lock:" + fs.Shown(f.place.path) + ":" + Identity(f.st),
            "replaced the lock file " + fs.Shown(f.place.path) + " (" + Unfit(f.st, f.isPrivate) +
                ") by a private one");
    fd_ = slot.release();
    return true;
  });
}

FileLock::~FileLock() {
  if (fd_ >= 0) ::close(fd_);
}

int64_t ClaimOffset(std::string_view key) {
  uint64_t hash = 14695981039346656037u;
  for (const char c : key) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211u;
  }
  // The upper bits: the lowest bits of this hash depend on the lowest bits of the bytes only.
  return static_cast<int64_t>(hash >> 2);
}

KeyClaim::KeyClaim(const FileSystem& fs, std::string_view dosName, std::string_view key,
                   std::string_view guardLock) {
  const off_t at = ClaimOffset(key);
  for (int attempt = 0; attempt < 8; ++attempt) {
    FileSystem::PrivateFile f = fs.OpenPrivate(dosName);
    const int dir = f.place.dir.get();
    const std::string& name = f.place.name;
    const bool writable = (::fcntl(f.fd.get(), F_GETFL) & O_ACCMODE) == O_RDWR;
    // The key's byte first, on whatever file the claims are on now: a claim of another
    // holder refuses the key whatever else is wrong with the file.
    const auto tryKey = [&] {
      return writable ? TryRangeLock(f.fd.get(), F_WRLCK, at, 1) : InTheWay::kReader;
    };
    InTheWay inTheWay = tryKey();
    if (inTheWay == InTheWay::kWriter) {
      outcome_ = Outcome::kHeldElsewhere;
      return;
    }
    const bool taken = inTheWay == InTheWay::kNothing;
    if (inTheWay == InTheWay::kGone || (taken && !StillNamed(dir, name, f.fd.get()))) continue;
    if (taken && f.isPrivate) {
      fd_ = f.fd.release();
      outcome_ = Outcome::kHeld;
      return;
    }
    // Not fit for claims: replaced under the guard, once no claim is held on it.
    const FileLock guard(fs, guardLock);
    if (!StillNamed(dir, name, f.fd.get())) continue;
    struct flock mine {};
    mine.l_type = F_UNLCK;
    mine.l_whence = SEEK_SET;
    mine.l_start = at;
    mine.l_len = 1;
    if (taken && ::fcntl(f.fd.get(), F_OFD_SETLK, &mine) != 0) Fail(kPathFileAccess);
    if (TryRangeLock(f.fd.get(), F_RDLCK, 0, 0) != InTheWay::kNothing) {
      // Others' claims are on it: it stays, and so does this one where it can be taken.
      const std::string why = "the claim file " + fs.Shown(f.place.path) + " is " +
                              Unfit(f.st, f.isPrivate) +
                              " and cannot be replaced while claims are held on it";
      inTheWay = tryKey();
      if (inTheWay == InTheWay::kWriter) {
        outcome_ = Outcome::kHeldElsewhere;
      } else if (inTheWay == InTheWay::kNothing) {
        fs.Note("claim:" + fs.Shown(f.place.path), why);
        fd_ = f.fd.release();
        outcome_ = Outcome::kHeld;
      } else {
        reason_ = why;
      }
      return;
    }
    std::string temp;
    CreatePrivateTemporary(dir, temp);
    if (::renameat(dir, temp.c_str(), dir, name.c_str()) != 0) {
      const int err = errno;
      ::unlinkat(dir, temp.c_str(), 0);
      Fail(ErrorClass(err));
    }
    fs.Note("claim:" + fs.Shown(f.place.path) + ":" + Identity(f.st),
            "replaced the claim file " + fs.Shown(f.place.path) + " (" + Unfit(f.st, f.isPrivate) +
                ") by a private one");
  }
  reason_ = "the claim file " + fs.Shown(std::string(dosName)) + " kept changing";
}

KeyClaim::~KeyClaim() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace hk
