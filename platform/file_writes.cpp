#include "platform/files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/descriptors.hpp"
#include "platform/file_system_parts.hpp"

namespace hk {

using namespace file_parts;

namespace {

// Rewrites the regular file `name` in `dir` in place, for a directory that cannot take
// a temporary file: the new size is reserved first and the old bytes are kept, so a
// failure part-way puts them back.
void RewriteInPlace(int dir, const std::string& name, std::string_view content,
                    const struct stat& before) {
  Fd fd(::openat(dir, name.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) FailSys(errno);
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_ino != before.st_ino ||
      st.st_dev != before.st_dev)
    FailWhy(kPathFileAccess, "replaced while it was being rewritten");
  std::string old;
  if (!ReadRest(fd.get(), old, SIZE_MAX)) FailSys(errno);
  const auto oldSize = static_cast<off_t>(old.size());
  const auto newSize = static_cast<off_t>(content.size());
  if (!Reserve(fd.get(), oldSize, newSize)) FailSys(errno);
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
  FailSys(err);
}

}  // namespace

void FileSystem::WriteAtomic(std::string_view dosName, std::string_view content,
                             bool durable) const {
  return Naming(dosName, [&]() -> void {
    const Place p = Locate(dosName, true);
    p.RequireDirectory();
    if (p.name == "." || p.name == "..") FailWhy(kPathFileAccess, kNamesDirectory);
    const int dir = p.dir.get();
    struct stat st {};
    bool existing = false;
    if (::fstatat(dir, p.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
      if (!S_ISREG(st.st_mode)) FailWhy(kPathFileAccess, kNotRegular);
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
      FailSys(err);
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
      if (!synced) FailSys(err);
    }
  });
}

void FileSystem::Append(std::string_view dosName, std::string_view content) const {
  return Naming(dosName, [&]() -> void {
    Fd fd(OpenRegular(dosName, O_WRONLY | O_APPEND | O_CREAT));
    ssize_t n = -1;
    do {
      n = ::write(fd.get(), content.data(), content.size());
    } while (n < 0 && errno == EINTR);
    if (n < 0) FailSys(errno);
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
      FailSys(err == 0 ? ENOSPC : err);
    }
    if (!fd.Close()) FailSys(errno);
  });
}

FileStamp FileSystem::RewriteTail(std::string_view dosName,
                                  const std::function<FileTail(const FileReader&)>& tail) const {
  return Naming(dosName, [&]() -> FileStamp {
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
      FailSys(err);
    };
    if (!WriteAllAt(fd.get(), t.text, static_cast<off_t>(keep))) restoreAndFail(errno);
    if (end < size && ::ftruncate(fd.get(), static_cast<off_t>(end)) != 0) restoreAndFail(errno);
    const FileStamp after = file.Stamp();
    if (!fd.Close()) FailSys(errno);
    return after;
  });
}

void FileSystem::Remove(std::string_view dosName) const {
  return Naming(dosName, [&]() -> void {
    const Place p = Locate(dosName, false);
    if (p.dirMissing) return;
    if (p.name == "." || p.name == "..") FailWhy(kPathFileAccess, kNamesDirectory);
    if (::unlinkat(p.dir.get(), p.name.c_str(), 0) != 0 && errno != ENOENT && errno != ENOTDIR)
      FailSys(errno);  // EISDIR is error 75 as well
  });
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

}  // namespace hk
