#pragma once

// What the file system's units (files, file_reader, file_writes, file_locks) share: the
// run-time error classes of failed calls, the descriptor holder, the checks of a file's
// owner and mode, and where a DOS name leads. Only those units include it.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/files.hpp"
#include "platform/program_end.hpp"
#include "platform/user_database.hpp"

namespace hk {

namespace file_parts {

// Error classes of the DOS program's run-time errors.
inline constexpr int16_t kFileNotFound = 53;
inline constexpr int16_t kDiskFull = 61;
inline constexpr int16_t kBadFileName = 64;
inline constexpr int16_t kPermissionDenied = 70;
inline constexpr int16_t kPathFileAccess = 75;
inline constexpr int16_t kPathNotFound = 76;

// Links followed while finding one name, as the kernel allows.
inline constexpr int kMaxLinks = 40;

[[noreturn]] inline void Fail(int16_t number) {
  throw RuntimeError{number, 0};
}

// A link the door may not follow or a data file it may not trust: error 70, which
// Exists passes on instead of answering "no such file".
struct Refused : RuntimeError {};

// The run-time error class of a failed system call.
inline int16_t ErrorClass(int err) {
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

// A failed system call: its error class, with the system's error number for the note.
[[noreturn]] inline void FailSys(int err) {
  throw RuntimeError{.number = ErrorClass(err), .sysErr = err};
}

// A failure no system call reports: its class and a few words of why.
[[noreturn]] inline void FailWhy(int16_t number, const char* why) {
  throw RuntimeError{.number = number, .why = why};
}

// What a FIFO, device, socket or directory in a file's place is told apart by.
inline constexpr const char* kNotRegular = "not a regular file";
// A name that ends in "." or "..".
inline constexpr const char* kNamesDirectory = "names a directory";

inline char Lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

inline std::string Folded(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = Lower(c);
  return out;
}

// A path joined from a directory path and an entry.
inline std::string Joined(const std::string& dir, std::string_view entry) {
  return (dir.empty() || dir.back() == '/' ? dir : dir + "/") + std::string(entry);
}

// Writes all of `data` to `fd` from offset `at`, through partial writes and
// interruptions; errno on failure.
inline bool WriteAllAt(int fd, std::string_view data, off_t at) {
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
inline constexpr int kFirstLockSliceMs = 10;
inline constexpr int kLongestLockSliceMs = 200;

// Makes sure the blocks for `newSize` bytes exist before a rewrite in place, so that a
// full disk fails here and not half-way through the bytes. Without room the file is
// left at its old size.
inline bool Reserve(int fd, off_t oldSize, off_t newSize) {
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
inline std::string DirectoryKey(int dir) {
  struct stat st {};
  if (::fstat(dir, &st) != 0) return {};
  return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
}

// True when a file owned by `uid` may steer the door: it is the door's own or root's.
inline bool Trusted(uid_t uid) {
  return uid == ::geteuid() || uid == 0;
}

// The group of the directory `dir` (an open directory); the door's own group when unknown.
inline gid_t DirectoryGroup(int dir) {
  struct stat st {};
  return ::fstat(dir, &st) == 0 ? st.st_gid : ::getegid();
}

// True when only the door's users can open the file: a regular file of a door user with no
// access for others and group access only for the directory's group.
inline bool PrivateFileStat(const struct stat& st, gid_t directoryGroup) {
  return S_ISREG(st.st_mode) && FileDoorUsers(directoryGroup).Includes(st.st_uid) &&
         (st.st_mode & 0007) == 0 && ((st.st_mode & 0070) == 0 || st.st_gid == directoryGroup);
}

// True when no user but the door's users can write the file.
inline bool WrittenByDoorUsers(const struct stat& st, gid_t directoryGroup) {
  return FileDoorUsers(directoryGroup).Includes(st.st_uid) && (st.st_mode & 0002) == 0 &&
         ((st.st_mode & 0020) == 0 || st.st_gid == directoryGroup);
}

inline FileStamp StampOf(const struct stat& st) {
  return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino),
          static_cast<uint64_t>(st.st_size),
          int64_t{st.st_mtim.tv_sec} * 1'000'000'000 + st.st_mtim.tv_nsec,
          int64_t{st.st_ctim.tv_sec} * 1'000'000'000 + st.st_ctim.tv_nsec};
}

// True when `a` and `b` are the same file.
inline bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The pid of a name .hk<pid>-<n>.tmp, or 0 when the name is not of that form.
inline pid_t TemporaryPid(std::string_view name) {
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

// The buffer of ReadRest: a page, so that a read at the start of a door leaves no large
// stretch of stack behind it (every node pays for the stack pages it once touched).
constexpr size_t kReadBufferBytes = 4096;

// Reads from `fd`'s position to its end, at most `maxBytes` in all; errno on failure.
inline bool ReadRest(int fd, std::string& content, size_t maxBytes) {
  char buffer[kReadBufferBytes];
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

inline std::atomic<unsigned> tempCounter{0};

// Creates a temporary file of our own in `dir`: .hk<pid>-<n>.tmp, a short name so that
// even a file name at the length limit gets one. -1 with errno on failure.
inline int CreateTemporary(int dir, mode_t mode, std::string& name) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = ".hk" + std::to_string(::getpid()) + "-" + std::to_string(tempCounter++) + ".tmp";
    const int fd =
        ::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

}  // namespace file_parts

// Where a DOS name leads: the open directory that holds (or would hold) the file, and
// the file's entry in it. Every later step works from the descriptor, so what was
// checked on the way is what is used.
struct FileSystem::Place {
  file_parts::Fd dir;
  std::string name;         // the entry in `dir` ("." or ".." for a directory itself)
  std::string path;         // the Linux path as asked, for Resolve
  bool dirMissing = false;  // a directory on the way does not exist
  int missingErr = ENOENT;  // why: no such entry, or one that is no directory (ENOTDIR)

  // The error class of a failed call on the entry.
  [[noreturn]] void Fail(int err) const {
    RequireDirectory();
    file_parts::FailSys(err);
  }
  // Fails with "path not found" when the directory does not exist.
  void RequireDirectory() const {
    if (dirMissing) throw RuntimeError{.number = file_parts::kPathNotFound, .sysErr = missingErr};
  }
};

}  // namespace hk
