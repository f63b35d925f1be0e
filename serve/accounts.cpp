/*
 * Keeps the accounts as a list in memory with an index from folded name to list position, both
 * rebuilt from the file by Refresh. Find and Count take the mutex and reload when the file's stamp
 * differs from that of the last load. Add takes the mutex, then the file lock, reloads, hands a
 * longer list to Write and loads the result back, so memory holds what was parsed from disk. New
 * accounts pass the same name and hash checks as lines read, so Add cannot write a line that
 * Refresh would refuse.
 */
#include "serve/accounts.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "terminal/text.hpp"

namespace hk::serve {

namespace {

[[noreturn]] void Fail(const std::string& path, const std::string& what) {
  throw std::runtime_error(path + ": " + what);
}

// Reads errno as it stands, so a clean-up call made between the failure and this one must save and
// restore it, as Write does.
[[noreturn]] void FailErrno(const std::string& path, const std::string& what) {
  Fail(path, what + ": " + std::strerror(errno));
}

// A descriptor closed at the end of its scope.
struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) close(fd);
  }
};

// Refuses a file that is not a regular file of ours that only we can read and write.
void CheckPrivate(int fd, const std::string& path) {
  // Looks at the open descriptor, not the path, so the file checked is the one then read even if
  // the path is replaced meanwhile.
  struct stat st {};
  if (fstat(fd, &st) != 0) FailErrno(path, "cannot look at it");
  if (!S_ISREG(st.st_mode)) Fail(path, "not a regular file");
  if (st.st_uid != geteuid()) Fail(path, "not owned by the server's user");
  // Any group or other bit refuses the file: 0640 & 077 leaves 040, 0600 & 077 leaves 0.
  if ((st.st_mode & 077) != 0)
    Fail(path, "readable or writable by others than its owner (want 0600)");
}

// Opens a private file, made 0600 when it does not exist; never through a symbolic link.
int OpenPrivate(const std::string& path, int flags) {
  const int fd = open(path.c_str(), flags | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) FailErrno(path, "cannot open it");
  try {
    CheckPrivate(fd, path);
  } catch (...) {
    close(fd);
    throw;
  }
  return fd;
}

// Holds an exclusive lock on the lock file for its scope.
class Locked {
 public:
  Locked(int fd, const std::string& path) : fd_(fd) {
    // Blocks until another holder lets go; a signal can end the wait early, and then it starts
    // again.
    while (flock(fd_, LOCK_EX) != 0)
      if (errno != EINTR) FailErrno(path, "cannot lock it");
  }
  ~Locked() { flock(fd_, LOCK_UN); }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;

 private:
  int fd_;
};

// Checks the shape alone. With blanks, tabs and line ends refused, a hash cannot break the line
// format. Bytes above 0x7F fail whether char is signed (negative, so below ' ') or not (above
// '~').
bool PlausibleHash(std::string_view hash) {
  if (hash.empty() || hash.front() != '$' || hash.size() > 200) return false;
  for (const char c : hash)
    if (c <= ' ' || c > '~') return false;
  return true;
}

}  // namespace

NameFault CheckAccountName(std::string_view name) {
  if (name.empty()) return NameFault::empty;
  // The first fault found is the one told, so a name with both a control byte and a non-ASCII one
  // counts as controlByte. The cast keeps bytes from 0x80 up from comparing as negative and
  // passing for control bytes.
  for (const char ch : name) {
    const auto b = static_cast<unsigned char>(ch);
    if (b < 0x20 || b == 0x7F) return NameFault::controlByte;
  }
  for (const char ch : name)
    if (static_cast<unsigned char>(ch) > 0x7F) return NameFault::notAscii;
  if (name.find_first_of("@[]") != std::string_view::npos) return NameFault::tagMark;
  if (name.front() == ' ' || name.back() == ' ') return NameFault::outerSpace;
  if (name.size() > kMaxAccountName) return NameFault::tooLong;
  return NameFault::none;
}

std::string_view NameFaultText(NameFault fault) {
  switch (fault) {
    case NameFault::none:
      return "";
    case NameFault::empty:
      return "A name cannot be empty.";
    case NameFault::tooLong:
      static_assert(kMaxAccountName == 25, "the text names the bound");
      return "A name is at most 25 characters.";
    case NameFault::tagMark:
      return "A name cannot hold @, [ or ].";
    case NameFault::controlByte:
      return "A name cannot hold control characters.";
    case NameFault::notAscii:
      return "A name is letters, digits, spaces and punctuation of plain ASCII.";
    case NameFault::outerSpace:
      return "A name cannot begin or end with a space.";
  }
  return "";
}

bool SameAccountName(std::string_view a, std::string_view b) {
  // The same folding makes the keys of byName_, so both agree on which names are one account.
  return ToLower(a) == ToLower(b);
}

AccountStore::AccountStore(std::string path) : path_(std::move(path)) {
  // The lock needs a file of its own: Write replaces the accounts file by rename, and a lock on
  // that would stay with the old one.
  lockFd_ = OpenPrivate(path_ + ".lock", O_RDWR);
  // A constructor that throws gets no destructor call, so the descriptor is closed here.
  try {
    Locked lock(lockFd_, path_ + ".lock");
    {
      // Made here, empty but for its first line, when there is none.
      Fd fd{open(path_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC)};
      if (fd.fd < 0 && errno != ENOENT) FailErrno(path_, "cannot open it");
      // Reached for a missing file alone, and under the lock, so two servers starting together
      // cannot replace a file that has just gained accounts.
      if (fd.fd < 0) Write({});
    }
    Refresh(true);
  } catch (...) {
    close(lockFd_);
    throw;
  }
}

AccountStore::~AccountStore() {
  close(lockFd_);
}

// Parses into local containers and moves them into the members at the very end, so a file that is
// refused leaves the last good accounts and stamp in place.
void AccountStore::Refresh(bool always) {
  Fd fd{open(path_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC)};
  if (fd.fd < 0) FailErrno(path_, "cannot open it");
  CheckPrivate(fd.fd, path_);
  struct stat st {};
  if (fstat(fd.fd, &st) != 0) FailErrno(path_, "cannot look at it");
  // Taken before the read: a change made during it gives a different stamp next time and so
  // another load. A rename shows as a new inode, an edit in place in the size or times.
  const Stamp stamp{st.st_dev, st.st_ino, st.st_size,
                    int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec,
                    int64_t{st.st_ctim.tv_sec} * 1000000000 + st.st_ctim.tv_nsec};
  if (!always && loaded_ && *loaded_ == stamp) return;
  if (st.st_size > static_cast<off_t>(kMaxFileBytes))
    Fail(path_, "too large to be an accounts file");

  std::string text;
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(fd.fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) FailErrno(path_, "cannot read it");
    if (n == 0) break;
    text.append(buffer, static_cast<size_t>(n));
    // Checked again because the file can grow after fstat gave its size.
    if (text.size() > kMaxFileBytes) Fail(path_, "too large to be an accounts file");
  }

  std::vector<Account> accounts;
  std::unordered_map<std::string, size_t> byName;
  size_t at = 0;
  size_t line = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    // A last line without its line end may have been cut short, so the file is refused rather than
    // a partial hash accepted.
    if (end == std::string::npos) Fail(path_, "line " + std::to_string(line + 1) + " has no end");
    const std::string_view row(text.data() + at, end - at);
    at = end + 1;
    ++line;
    if (line == 1) {
      if (row != kHeader) Fail(path_, "does not begin with \"" + std::string(kHeader) + "\"");
      continue;
    }
    // Splits at the first tab; a second one falls into the hash, where PlausibleHash refuses it.
    const size_t tab = row.find('\t');
    const std::string where = "line " + std::to_string(line);
    if (tab == std::string_view::npos) Fail(path_, where + " is not a name, a tab and a hash");
    Account account{std::string(row.substr(0, tab)), std::string(row.substr(tab + 1))};
    if (CheckAccountName(account.name) != NameFault::none) Fail(path_, where + " has a bad name");
    if (!PlausibleHash(account.hash)) Fail(path_, where + " has no password hash");
    // The index stored is the place the account takes in the push_back below; emplace reports
    // false when the folded name is already there.
    if (!byName.emplace(ToLower(account.name), accounts.size()).second)
      Fail(path_, where + " names an account a line before it named");
    accounts.push_back(std::move(account));
  }
  if (line == 0) Fail(path_, "does not begin with \"" + std::string(kHeader) + "\"");
  accounts_ = std::move(accounts);
  byName_ = std::move(byName);
  loaded_ = stamp;
}

// The caller holds the file lock. The members are not touched; Refresh picks up the new file
// afterwards.
void AccountStore::Write(const std::vector<Account>& accounts) {
  std::string text(kHeader);
  text += '\n';
  for (const Account& a : accounts) {
    text += a.name;
    text += '\t';
    text += a.hash;
    text += '\n';
  }
  // Only one writer at a time holds the lock, so one name for the new file serves; a
  // file left by a writer that died is replaced.
  const std::string fresh = path_ + ".new";
  if (unlink(fresh.c_str()) != 0 && errno != ENOENT) FailErrno(fresh, "cannot remove it");
  {
    Fd fd{open(fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600)};
    if (fd.fd < 0) FailErrno(fresh, "cannot make it");
    // The mode asked for is narrowed by the umask, never widened; 0600 exactly.
    if (fchmod(fd.fd, 0600) != 0) FailErrno(fresh, "cannot set its mode");
    size_t done = 0;
    // A write may take fewer bytes than asked, so the loop goes on from where it stopped.
    while (done < text.size()) {
      const ssize_t n = write(fd.fd, text.data() + done, text.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        const int e = errno;
        unlink(fresh.c_str());
        errno = e;
        FailErrno(fresh, "cannot write it");
      }
      done += static_cast<size_t>(n);
    }
    // The data goes to disk before the rename, or a crash could leave the accounts' name on an
    // incomplete file.
    if (fsync(fd.fd) != 0) {
      const int e = errno;
      unlink(fresh.c_str());
      errno = e;
      FailErrno(fresh, "cannot write it to disk");
    }
  }
  // The rename swaps the files in one step, so readers, who take no file lock, open either the old
  // list or the new one whole.
  if (rename(fresh.c_str(), path_.c_str()) != 0) {
    const int e = errno;
    unlink(fresh.c_str());
    errno = e;
    FailErrno(path_, "cannot replace it");
  }
  // The rename itself reaches the disk with its directory.
  const size_t slash = path_.rfind('/');
  // "accounts" gives ".", "/accounts" gives "/", and "/srv/accounts" gives "/srv".
  const std::string dir = slash == std::string::npos ? "."
                          : slash == 0               ? "/"
                                                     : path_.substr(0, slash);
  Fd d{open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (d.fd >= 0) fsync(d.fd);
}

std::optional<AccountStore::Account> AccountStore::Find(std::string_view name) {
  std::lock_guard<std::mutex> guard(mutex_);
  Refresh(false);
  const auto it = byName_.find(ToLower(name));
  if (it == byName_.end()) return std::nullopt;
  // Returns a copy, which stays valid when a later Refresh replaces the list.
  return accounts_[it->second];
}

AccountStore::Added AccountStore::Add(std::string_view name, std::string_view hash) {
  if (CheckAccountName(name) != NameFault::none) Fail(path_, "a bad name for an account");
  if (!PlausibleHash(hash)) Fail(path_, "an account needs a password hash");
  std::lock_guard<std::mutex> guard(mutex_);
  // The mutex comes first because threads share this one descriptor, and flock does not keep them
  // apart; it holds off other servers.
  Locked lock(lockFd_, path_ + ".lock");
  // Reloads under the lock, so a name another server has just added is found taken and its line is
  // carried into the new file.
  Refresh(true);
  if (byName_.count(ToLower(name)) != 0) return Added::taken;
  // Works on a copy, so a failed Write leaves the list in memory unchanged.
  std::vector<Account> accounts = accounts_;
  accounts.push_back({std::string(name), std::string(hash)});
  Write(accounts);
  Refresh(true);
  return Added::added;
}

size_t AccountStore::Count() {
  std::lock_guard<std::mutex> guard(mutex_);
  Refresh(false);
  return accounts_.size();
}

}  // namespace hk::serve
