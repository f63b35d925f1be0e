#pragma once

#include <sys/types.h>

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace hk::serve {

// The longest name a telnet player may take, in bytes.
constexpr size_t kMaxAccountName = 25;

// What is wrong with a name a telnet player asks for, if anything. A name is 1 to
// kMaxAccountName bytes of printable ASCII, with no space at either end and none of
// '@', '[' and ']' (the marks of a board's tag: no account can look like a board's
// caller).
enum class NameFault { none, empty, tooLong, tagMark, controlByte, notAscii, outerSpace };
NameFault CheckAccountName(std::string_view name);
// What the caller is told of a fault.
std::string_view NameFaultText(NameFault fault);

// Two names are the same account when they differ only in the case of ASCII letters.
bool SameAccountName(std::string_view a, std::string_view b);

// The telnet players' accounts: a text file, kept only as its owner's (0600), written
// whole under a new name and renamed over the old, and changed only under an exclusive
// lock on "<file>.lock", so that two servers on the same file never lose each other's
// accounts. Each server reads the file again whenever it has changed.
//
// The file: a first line "# splitjack accounts 1", then one line per account: the
// name, a tab, and the password's hash as crypto_pwhash_str makes it ("$argon2id$...").
// Nothing else; a file with any other line, a bad name or two lines for one name (case
// aside) is not read at all, so that an account lost to a damaged file can never be
// taken over by someone making it anew. A sysop removes an account (or resets its
// password) by removing its line.
//
// Thread-safe: every operation holds the store's mutex. Failures to read or write throw
// std::runtime_error with a text that names the file.
class AccountStore {
 public:
  struct Account {
    std::string name;  // as it was first written
    std::string hash;
  };
  enum class Added { added, taken };

  // Opens (and makes, empty, when there is none) the accounts file at `path`. Throws when
  // the file or its lock file is not a regular file of this process's user that only
  // this user can read and write.
  explicit AccountStore(std::string path);
  ~AccountStore();
  AccountStore(const AccountStore&) = delete;
  AccountStore& operator=(const AccountStore&) = delete;

  // The account of `name` (case aside), read from the file as it is now.
  std::optional<Account> Find(std::string_view name);
  // Adds an account unless one of that name (case aside) exists by now.
  Added Add(std::string_view name, std::string_view hash);
  size_t Count();

  const std::string& Path() const { return path_; }

  static constexpr std::string_view kHeader = "# splitjack accounts 1";
  static constexpr size_t kMaxFileBytes = 64u << 20;

 private:
  struct Stamp {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = -1;
    int64_t mtimeNs = 0, ctimeNs = 0;
    bool operator==(const Stamp&) const = default;
  };
  void Refresh(bool always);
  void Write(const std::vector<Account>& accounts);

  std::string path_;
  int lockFd_ = -1;
  std::mutex mutex_;
  std::vector<Account> accounts_;
  std::unordered_map<std::string, size_t> byName_;  // the folded name's account
  std::optional<Stamp> loaded_;
};

}  // namespace hk::serve
