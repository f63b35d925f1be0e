/*
 * Reads files whole, by lines, or in pieces at chosen offsets. The whole-file calls open a
 * descriptor, drain it and close it on return. A FileReader keeps its descriptor and reads with
 * explicit offsets, so its reads leave the file position alone. Failed system calls surface as
 * run-time errors carrying errno, once interrupted reads have been retried.
 */
#include "platform/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file_system_parts.hpp"

namespace hk {

using namespace file_parts;

std::string FileSystem::ReadAll(std::string_view dosName, size_t maxBytes) const {
  return Naming(dosName, [&]() -> std::string {
    Fd fd(OpenRegular(dosName, O_RDONLY));
    std::string content;
    if (!ReadRest(fd.get(), content, maxBytes)) FailSys(errno);
    return content;
  });
}

std::vector<std::string> FileSystem::ReadLines(std::string_view dosName) const {
  return SplitLines(ReadAll(dosName));
}

FileReader FileSystem::OpenReader(std::string_view dosName) const {
  return Naming(dosName, [&]() -> FileReader {
    gid_t group = 0;
    Fd fd(OpenRegularIn(dosName, O_RDONLY, 0644, &group));
    // The reader owns the descriptor from here on; release() has emptied fd, so a constructor that
    // throws must close it itself.
    FileReader reader(fd.release(), true);
    struct stat st {};
    reader.doorUsersOnly_ = ::fstat(reader.fd_, &st) == 0 && WrittenByDoorUsers(st, group);
    return reader;
  });
}

FileStamp FileReader::Stamp() const {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) FailSys(errno);
  return StampOf(st);
}

FileReader::FileReader(int fd, bool owned) : fd_(fd), owned_(owned) {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) {
    // Saved first because close may change errno. The destructor does not run when a constructor
    // throws, hence the close here.
    const int err = errno;
    if (owned_) ::close(fd_);
    FailSys(err);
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
      FailSys(errno);
    }
    // End of file gives a shorter result: on 100 bytes, offset 90 and count 20 read 10 bytes, then
    // 0, and the string shrinks to 10.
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
      FailSys(errno);
    }
    if (n == 0) return;
    offset += static_cast<uint64_t>(n);
    // The view points into the reused buffer, so it is valid during this call alone; a piece may
    // end in mid-line.
    piece(std::string_view(buffer, static_cast<size_t>(n)));
  }
}

std::vector<std::string> FileSystem::ReadTrustedLines(std::string_view dosName) const {
  return Naming(dosName, [&]() -> std::vector<std::string> {
    Fd fd(OpenRegular(dosName, O_RDONLY));
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) FailSys(errno);
    // The owner comes from the open descriptor, so the file checked is the file read, even if the
    // name changes hands meanwhile.
    if (!Trusted(st.st_uid)) {
      const std::string path = Shown(Resolve(dosName));
      Note("data:" + path, "refused the paths named in " + path + ", owned by user " +
                               std::to_string(st.st_uid) + ", not by the door's user " +
                               std::to_string(::geteuid()) + " or root");
      throw Refused{{.number = kPermissionDenied, .why = "a file of another user names paths"}};
    }
    std::string content;
    if (!ReadRest(fd.get(), content, 64u << 20)) FailSys(errno);
    return SplitLines(content);
  });
}

}  // namespace hk
