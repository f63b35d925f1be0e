#include "platform/files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>

#include "platform/descriptors.hpp"
#include "platform/program_end.hpp"

namespace hk {

namespace {

// Error classes of the DOS program's run-time errors.
constexpr int16_t kFileNotFound = 53;
constexpr int16_t kDiskFull = 61;
constexpr int16_t kBadFileName = 64;
constexpr int16_t kPermissionDenied = 70;
constexpr int16_t kPathFileAccess = 75;
constexpr int16_t kPathNotFound = 76;

[[noreturn]] void Fail(int16_t number) {
  throw RuntimeError{number, 0};
}

// The directory part of a resolved path ("." when it has none).
std::string DirName(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// The last component of a resolved path.
std::string BaseName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool IsDirectory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The run-time error class of a failed system call on `path`. ENOENT means "file not
// found" only when the directory it should be in exists; otherwise the path is wrong.
int16_t ErrorClass(int err, const std::string& path) {
  switch (err) {
    case ENOENT:
      return IsDirectory(DirName(path)) ? kFileNotFound : kPathNotFound;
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

[[noreturn]] void FailErrno(int err, const std::string& path) {
  Fail(ErrorClass(err, path));
}

char Lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

// The entry of `dir` that `name` stands for: the exact name when it exists, else the
// first entry (in byte order, so that the choice does not depend on the directory's
// order) equal to it without regard to case; empty when there is none.
std::string MatchEntry(const std::string& dir, const std::string& name) {
  const std::string exact = (dir == "/" ? "" : dir) + "/" + name;
  struct stat st {};
  if (::lstat(exact.c_str(), &st) == 0) return name;
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return {};
  std::string best;
  while (const dirent* e = ::readdir(d)) {
    const std::string_view entry(e->d_name);
    if (!SameIgnoringCase(entry, name)) continue;
    if (best.empty() || entry < best) best = std::string(entry);
  }
  ::closedir(d);
  return best;
}

// Takes an exclusive flock, waiting through interruptions.
bool LockExclusive(int fd) {
  while (::flock(fd, LOCK_EX) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

// A descriptor closed when it goes out of scope.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  // Closes now; false (errno set) when the close reports a write error.
  bool Close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0 || errno == EINTR;
  }

 private:
  int fd_;
};

// Opens a file for reading; a directory or other non-regular file is an access error.
int OpenForReading(const std::string& path) {
  // O_NONBLOCK so that a FIFO in the file's place cannot hang the open.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) FailErrno(errno, path);
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    Fail(kPathFileAccess);
  }
  return fd;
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

// Opens a file for appending (created when missing) and takes its exclusive lock.
int OpenLockedForAppend(const std::string& path, int access) {
  const int fd = ::open(path.c_str(), access | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) FailErrno(errno, path);
  if (!LockExclusive(fd)) {
    const int err = errno;
    ::close(fd);
    FailErrno(err, path);
  }
  return fd;
}

std::atomic<unsigned> tempCounter{0};

}  // namespace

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

std::string FileSystem::Resolve(std::string_view dosName) const {
  std::string name(dosName);
  if (name.size() >= 2 && name[1] == ':' &&
      ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'))) {
    name.erase(0, 2);
  }
  if (name.empty() || name.find('\0') != std::string::npos) Fail(kBadFileName);
  std::replace(name.begin(), name.end(), '\\', '/');

  std::string path = name[0] == '/' ? "/" : base_;
  bool exists = name[0] == '/' || IsDirectory(path);
  size_t pos = 0;
  while (pos <= name.size()) {
    size_t end = name.find('/', pos);
    if (end == std::string::npos) end = name.size();
    std::string component = name.substr(pos, end - pos);
    pos = end + 1;
    if (component.empty() || component == ".") continue;
    if (exists && component != "..") {
      const std::string found = MatchEntry(path, component);
      if (found.empty()) {
        exists = false;
      } else {
        component = found;
      }
    }
    if (path.back() != '/') path += '/';
    path += component;
  }
  return path;
}

bool FileSystem::Exists(std::string_view dosName) const {
  std::string path;
  try {
    path = Resolve(dosName);
  } catch (const RuntimeError&) {
    return false;
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st {};
  const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  ::close(fd);
  return regular;
}

int64_t FileSystem::Size(std::string_view dosName) const {
  const std::string path = Resolve(dosName);
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return -1;
    FailErrno(errno, path);
  }
  if (!S_ISREG(st.st_mode)) return -1;
  return static_cast<int64_t>(st.st_size);
}

std::string FileSystem::ReadAll(std::string_view dosName, size_t maxBytes) const {
  const std::string path = Resolve(dosName);
  Fd fd(OpenForReading(path));
  std::string content;
  if (!ReadRest(fd.get(), content, maxBytes)) FailErrno(errno, path);
  return content;
}

std::vector<std::string> FileSystem::ReadLines(std::string_view dosName) const {
  return SplitLines(ReadAll(dosName));
}

FileReader FileSystem::OpenReader(std::string_view dosName) const {
  std::string path = Resolve(dosName);
  const int fd = OpenForReading(path);
  return FileReader(fd, std::move(path), true);
}

FileReader::FileReader(int fd, std::string path, bool owned)
    : fd_(fd), owned_(owned), path_(std::move(path)) {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) {
    const int err = errno;
    if (owned_) ::close(fd_);
    FailErrno(err, path_);
  }
  size_ = static_cast<int64_t>(st.st_size);
}

FileReader::FileReader(FileReader&& other) noexcept
    : fd_(other.fd_), owned_(other.owned_), path_(std::move(other.path_)), size_(other.size_) {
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
      FailErrno(errno, path_);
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
      FailErrno(errno, path_);
    }
    if (n == 0) return;
    offset += static_cast<uint64_t>(n);
    piece(std::string_view(buffer, static_cast<size_t>(n)));
  }
}

void FileSystem::WriteAtomic(std::string_view dosName, std::string_view content,
                             bool durable) const {
  std::string path = Resolve(dosName);
  struct stat st {};
  bool existing = false;
  if (::lstat(path.c_str(), &st) == 0) {
    if (S_ISLNK(st.st_mode)) {
      // Write through a link to its target, so that the link stays a link.
      char target[PATH_MAX];
      if (::realpath(path.c_str(), target) != nullptr) path = target;
      existing = ::stat(path.c_str(), &st) == 0;
    } else {
      existing = true;
    }
    if (existing && S_ISDIR(st.st_mode)) Fail(kPathFileAccess);
  } else if (errno != ENOENT) {
    FailErrno(errno, path);
  }
  const std::string dir = DirName(path);
  if (BaseName(path).empty()) Fail(kBadFileName);

  // A short name of our own, so that even a file name at the length limit gets a temp.
  std::string temp;
  int raw = -1;
  for (int attempt = 0; attempt < 100 && raw < 0; ++attempt) {
    temp = dir + "/.hk" + std::to_string(::getpid()) + "-" + std::to_string(tempCounter++) + ".tmp";
    raw = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (raw < 0 && errno != EEXIST) FailErrno(errno, path);
  }
  if (raw < 0) Fail(kPathFileAccess);
  Fd fd(raw);

  const auto failAndClean = [&](int err) {
    if (fd.get() >= 0) fd.Close();
    ::unlink(temp.c_str());
    FailErrno(err, path);
  };
  if (existing && ::fchmod(fd.get(), st.st_mode & 07777) != 0) failAndClean(errno);
  if (!WriteAll(fd.get(), content)) failAndClean(errno);
  if (durable && ::fsync(fd.get()) != 0) failAndClean(errno);
  if (!fd.Close()) failAndClean(errno);
  if (::rename(temp.c_str(), path.c_str()) != 0) failAndClean(errno);
  if (!durable) return;

  const int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    // Some file systems cannot sync a directory (EINVAL); the rename has happened anyway.
    const bool synced = ::fsync(dirFd) == 0 || errno == EINVAL;
    const int err = errno;
    ::close(dirFd);
    if (!synced) FailErrno(err, path);
  }
}

void FileSystem::Append(std::string_view dosName, std::string_view content) const {
  const std::string path = Resolve(dosName);
  Fd fd(OpenLockedForAppend(path, O_WRONLY));
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) FailErrno(errno, path);
  if (!WriteAll(fd.get(), content)) {
    const int err = errno;
    // Take back a partial record, so the next reader never sees half a line.
    const bool restored = ::ftruncate(fd.get(), st.st_size) == 0;
    static_cast<void>(restored);
    FailErrno(err, path);
  }
  if (!fd.Close()) FailErrno(errno, path);
}

void FileSystem::RewriteTail(std::string_view dosName,
                             const std::function<FileTail(const FileReader&)>& tail) const {
  const std::string path = Resolve(dosName);
  Fd fd(OpenLockedForAppend(path, O_RDWR));
  // The new text is written at the place the tail keeps, not at the end.
  const int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_APPEND) != 0) FailErrno(errno, path);
  const FileReader file(fd.get(), path, false);
  const FileTail t = tail(file);
  const uint64_t size = static_cast<uint64_t>(file.Size());
  const uint64_t keep = std::min<uint64_t>(t.keep, size);
  const uint64_t end = keep + t.text.size();
  // What the new text covers of the old content: all that a failed write must put back.
  const std::string covered = file.ReadAt(keep, static_cast<size_t>(std::min(size, end) - keep));
  const auto restoreAndFail = [&](int err) {
    if (::lseek(fd.get(), static_cast<off_t>(keep), SEEK_SET) >= 0 && WriteAll(fd.get(), covered)) {
      const bool restored = ::ftruncate(fd.get(), static_cast<off_t>(size)) == 0;
      static_cast<void>(restored);
    }
    FailErrno(err, path);
  };
  if (::lseek(fd.get(), static_cast<off_t>(keep), SEEK_SET) < 0) FailErrno(errno, path);
  if (!WriteAll(fd.get(), t.text)) restoreAndFail(errno);
  if (end < size && ::ftruncate(fd.get(), static_cast<off_t>(end)) != 0) restoreAndFail(errno);
  if (!fd.Close()) FailErrno(errno, path);
}

void FileSystem::Remove(std::string_view dosName) const {
  const std::string path = Resolve(dosName);
  if (::unlink(path.c_str()) != 0 && errno != ENOENT && errno != ENOTDIR) FailErrno(errno, path);
}

FileLock::FileLock(const FileSystem& fs, std::string_view dosName) {
  const std::string path = fs.Resolve(dosName);
  fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd_ < 0) FailErrno(errno, path);
  if (!LockExclusive(fd_)) {
    const int err = errno;
    ::close(fd_);
    fd_ = -1;
    FailErrno(err, path);
  }
}

FileLock::~FileLock() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace hk
