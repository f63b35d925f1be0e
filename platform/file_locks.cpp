#include "platform/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/file_system_parts.hpp"

namespace hk {

using namespace file_parts;

void FileSystem::WaitBounded(const std::function<bool()>& attempt) const {
  if (attempt()) return;
  RealClock systemClock;
  Clock& clock = lockWait_.clock ? *lockWait_.clock : systemClock;
  const int64_t until = clock.MonotonicMicros() + lockWait_.boundMicros;
  int slice = kFirstLockSliceMs;
  for (;;) {
    const int64_t left = until - clock.MonotonicMicros();
    if (left <= 0) FailWhy(kPathFileAccess, "still locked by another process after the wait");
    const int ms = static_cast<int>(std::min<int64_t>(slice, (left + 999) / 1000));
    if (lockWait_.pause) {
      if (!lockWait_.pause(ms)) FailWhy(kPathFileAccess, "the wait for its lock was given up");
    } else {
      clock.WaitReadable({}, ms);
    }
    if (attempt()) return;
    slice = std::min(slice * 2, kLongestLockSliceMs);
  }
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
  if (fd.get() < 0) FailSys(errno);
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
  FailSys(err);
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
    if (errno != EAGAIN && errno != EACCES) FailSys(errno);
    // A probe for a read lock finds write locks alone; one for a write lock, any lock.
    struct flock writers = range(F_RDLCK);
    if (::fcntl(fd, F_OFD_GETLK, &writers) != 0) FailSys(errno);
    if (writers.l_type == F_WRLCK) return InTheWay::kWriter;
    if (type == F_RDLCK) return InTheWay::kGone;
    struct flock any = range(F_WRLCK);
    if (::fcntl(fd, F_OFD_GETLK, &any) != 0) FailSys(errno);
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
    if (f.place.name == "." || f.place.name == "..") FailWhy(kPathFileAccess, kNamesDirectory);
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
    if (::fstat(f.fd.get(), &f.st) != 0 || !S_ISREG(f.st.st_mode))
      FailWhy(kPathFileAccess, kNotRegular);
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
  fs.Naming(dosName, [&] {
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
        FailSys(errno);
      }
      struct stat slotStat {};
      if (::fstat(slot.get(), &slotStat) != 0 || !PrivateFileStat(slotStat, DirectoryGroup(dir))) {
        fs.Note("lock:" + fs.Shown(f.place.path + ".new"),
                "refused " + fs.Shown(f.place.path + ".new") +
                    ", which is not private to the door's users; the lock file " +
                    fs.Shown(f.place.path) + " cannot be replaced");
        FailWhy(kPathFileAccess, "its replacement is not private to the door's users");
      }
      if (TryRangeLock(slot.get(), F_WRLCK, 0, 0) != InTheWay::kNothing ||
          !StillNamed(dir, slotName, slot.get()) || !StillNamed(dir, name, f.fd.get()))
        return false;
      // No door run holds the old file, and none can take it while this read lock is held.
      if (TryRangeLock(f.fd.get(), F_RDLCK, 0, 0) != InTheWay::kNothing) return false;
      if (::renameat(dir, slotName.c_str(), dir, name.c_str()) != 0) FailSys(errno);
      fs.Note("lock:" + fs.Shown(f.place.path) + ":" + Identity(f.st),
              "replaced the lock file " + fs.Shown(f.place.path) + " (" + Unfit(f.st, f.isPrivate) +
                  ") by a private one");
      fd_ = slot.release();
      return true;
    });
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
  fs.Naming(dosName, [&] {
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
      if (taken && ::fcntl(f.fd.get(), F_OFD_SETLK, &mine) != 0) FailSys(errno);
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
        FailSys(err);
      }
      fs.Note("claim:" + fs.Shown(f.place.path) + ":" + Identity(f.st),
              "replaced the claim file " + fs.Shown(f.place.path) + " (" +
                  Unfit(f.st, f.isPrivate) + ") by a private one");
    }
    reason_ = "the claim file " + fs.Shown(std::string(dosName)) + " kept changing";
  });
}

KeyClaim::~KeyClaim() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace hk
