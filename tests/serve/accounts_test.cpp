/*
 * Exercises account names, the account file and password hashing. The store is tested against real
 * files in a temporary directory, and the helpers read and write those files directly, so the text
 * format, the permissions and the refusal of damaged content are checked apart from the store's
 * own view. The file is a header line followed by one line per account, the name and the hash with
 * a tab between. Several tests open a second store, fork processes or swap the file, because a
 * store must go by what is on disk now and not by what it saw when it was opened.
 */
#include "serve/accounts.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "serve/secret_hash.hpp"
#include "serve_test_util.hpp"

namespace hk::serve {
namespace {

using test::TempDir;

// A hash-shaped string: the store keeps hashes, it does not make or check them.
const std::string kHash = "$argon2id$v=19$m=8,t=1,p=1$c2FsdA$aGFzaA";

// A file that is missing or empty gives an empty string, not an error.
std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The default mode is one the store accepts, so a test that writes bad text sees it refused for
// the text and not for its permissions.
void Write(const std::string& path, const std::string& text, mode_t mode = 0600) {
  {
    // The inner block closes the stream, so the text is in the file before the mode is set and the
    // caller goes on.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
  }
  // A new file's mode depends on the umask, and a file that already exists keeps its old one;
  // chmod settles both.
  chmod(path.c_str(), mode);
}

mode_t Mode(const std::string& path) {
  // lstat does not follow a link, so a link put in the file's place would show its own mode. The
  // mask drops the file type and keeps the permission bits.
  struct stat st {};
  EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

TEST(AccountNameTest, NamesAPlayerMayTakeAndThoseRefused) {
  struct Case {
    std::string name;
    NameFault fault;
  };
  // Twenty-five characters is the longest name taken. The name with a NUL inside needs its length
  // given, or it would end at "B". "\x9b" stands apart from "Bob" because B is a hex digit and
  // would be read as part of the escape.
  const Case cases[] = {
      {"Bob", NameFault::none},
      {"Mary Ann O'Neil-2", NameFault::none},
      {std::string(25, 'x'), NameFault::none},
      {std::string(26, 'x'), NameFault::tooLong},
      {"", NameFault::empty},
      {"Bob@BBS", NameFault::tagMark},
      {"[BBS]Bob", NameFault::tagMark},
      {"Bob]", NameFault::tagMark},
      {"Bo\tb", NameFault::controlByte},
      {"Bob\x1b[A", NameFault::controlByte},
      {"Bob\x7f", NameFault::controlByte},
      {std::string("B\0b", 3), NameFault::controlByte},
      {"Jos\xc3\xa9", NameFault::notAscii},
      {"\x9b"
       "Bob",
       NameFault::notAscii},
      {" Bob", NameFault::outerSpace},
      {"Bob ", NameFault::outerSpace},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CheckAccountName(c.name), c.fault) << c.name;
    if (c.fault != NameFault::none) {
      EXPECT_FALSE(NameFaultText(c.fault).empty());
    }
  }
}

TEST(AccountStoreTest, ANewFileIsPrivateAndHoldsItsHeaderAndTheAccountsAdded) {
  TempDir dir;
  const std::string path = dir.File("accounts");
  // A umask that would leave the file open to everyone does not.
  const mode_t old = umask(0);
  {
    AccountStore store(path);
    EXPECT_EQ(store.Count(), 0u);
    // The header is there as soon as the store is opened, before any account is added.
    EXPECT_EQ(Read(path), "# splitjack accounts 1\n");
    EXPECT_EQ(store.Add("Alice", kHash), AccountStore::Added::added);
    EXPECT_EQ(store.Add("Bob", kHash + "b"), AccountStore::Added::added);
  }
  // The umask belongs to the whole process, so it is put back for the tests that follow.
  umask(old);
  EXPECT_EQ(Mode(path), 0600u);
  EXPECT_EQ(Mode(path + ".lock"), 0600u);
  EXPECT_EQ(Read(path), "# splitjack accounts 1\nAlice\t" + kHash + "\nBob\t" + kHash + "b\n");
  EXPECT_FALSE(std::filesystem::exists(path + ".new"));

  // A fresh store has only the file to go by. The lookup ignores case but gives back the name as
  // it was first written.
  AccountStore again(path);
  const auto bob = again.Find("bOB");
  ASSERT_TRUE(bob);
  EXPECT_EQ(bob->name, "Bob");
  EXPECT_EQ(bob->hash, kHash + "b");
  EXPECT_FALSE(again.Find("Carol"));
}

TEST(AccountStoreTest, ANameTakenCaseAsideIsNotAddedAgain) {
  TempDir dir;
  AccountStore store(dir.File("accounts"));
  ASSERT_EQ(store.Add("Alice", kHash), AccountStore::Added::added);
  EXPECT_EQ(store.Add("ALICE", kHash + "x"), AccountStore::Added::taken);
  // Still the first hash: a refused Add must not replace the password of the account that holds
  // the name.
  EXPECT_EQ(store.Find("alice")->hash, kHash);
  EXPECT_EQ(store.Count(), 1u);
  // What could never be read back is never written.
  EXPECT_THROW(store.Add("Bob@BBS", kHash), std::runtime_error);
  EXPECT_THROW(store.Add("Bob", "secret"), std::runtime_error);
  EXPECT_EQ(store.Count(), 1u);
}

// Two servers on one file: each sees the other's accounts and neither loses any.
TEST(AccountStoreTest, TwoStoresOnOneFileSeeEachOthersAccounts) {
  TempDir dir;
  AccountStore a(dir.File("accounts"));
  AccountStore b(dir.File("accounts"));
  ASSERT_EQ(a.Add("Alice", kHash), AccountStore::Added::added);
  // Store b was opened before Alice existed, so it can find her only by looking at the file again.
  EXPECT_TRUE(b.Find("Alice"));
  EXPECT_EQ(b.Add("alice", kHash), AccountStore::Added::taken);
  ASSERT_EQ(b.Add("Bob", kHash), AccountStore::Added::added);
  EXPECT_TRUE(a.Find("Bob"));
  EXPECT_EQ(a.Count(), 2u);
}

TEST(AccountStoreTest, ProcessesAddingAtOnceLoseNoAccount) {
  TempDir dir;
  const std::string path = dir.File("accounts");
  { AccountStore make(path); }
  // The names differ by process and number, so each Add must succeed and 4 * 25 = 100 accounts
  // must remain. If two processes wrote over each other, the count would fall short.
  constexpr int kProcesses = 4, kEach = 25;
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    // The child reports through its exit status: the number of failed adds, at most 25, or 100 for
    // an exception. It must leave by _exit, since returning would run the remaining tests a second
    // time in the child.
    if (pid == 0) {
      int bad = 0;
      try {
        AccountStore store(path);
        for (int i = 0; i < kEach; ++i)
          if (store.Add("p" + std::to_string(p) + "n" + std::to_string(i), kHash) !=
              AccountStore::Added::added)
            ++bad;
      } catch (...) {
        bad = 100;
      }
      _exit(bad);
    }
    children.push_back(pid);
  }
  for (const pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  AccountStore store(path);
  EXPECT_EQ(store.Count(), static_cast<size_t>(kProcesses * kEach));
  for (int p = 0; p < kProcesses; ++p)
    for (int i = 0; i < kEach; ++i)
      EXPECT_TRUE(store.Find("p" + std::to_string(p) + "n" + std::to_string(i)));
}

TEST(AccountStoreTest, AFileOthersCanReadOrThatIsALinkIsRefused) {
  TempDir dir;
  const std::string path = dir.File("accounts");
  Write(path, "# splitjack accounts 1\n", 0644);
  try {
    AccountStore store(path);
    FAIL() << "a file of mode 0644 was taken";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("0600"), std::string::npos) << e.what();
  }
  // With the mode put right the file itself is acceptable, so the next refusal can only be due to
  // the link; opening the path directly at the end confirms it.
  chmod(path.c_str(), 0600);
  std::filesystem::create_symlink(path, dir.File("link"));
  EXPECT_THROW(AccountStore(dir.File("link")), std::runtime_error);
  EXPECT_NO_THROW(AccountStore{path});
}

// A damaged file is not read at all: an account dropped from it could be made anew by
// anyone, with their own password.
TEST(AccountStoreTest, ADamagedFileIsNotRead) {
  struct Case {
    const char* what;
    std::string text;
    const char* says;
  };
  const std::string head = "# splitjack accounts 1\n";
  const Case cases[] = {
      {"no header", "Alice\t" + kHash + "\n", "does not begin with"},
      {"an empty file", "", "does not begin with"},
      {"a line without a tab", head + "Alice " + kHash + "\n", "line 2"},
      {"a name no player may take", head + "Bob@BBS\t" + kHash + "\n", "line 2 has a bad name"},
      {"no hash", head + "Alice\t\n", "line 2 has no password hash"},
      {"a password in clear", head + "Alice\thunter2\n", "line 2 has no password hash"},
      {"one name twice", head + "Alice\t" + kHash + "\nALICE\t" + kHash + "\n", "line 3"},
      {"a cut last line", head + "Alice\t" + kHash, "line 2 has no end"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    Write(dir.File("accounts"), c.text);
    try {
      AccountStore store(dir.File("accounts"));
      ADD_FAILURE() << c.what << ": read";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos)
          << c.what << ": " << e.what();
    }
  }
}

// A file damaged while the server runs stops logins rather than letting a name go free.
TEST(AccountStoreTest, AFileDamagedLaterIsRefusedOnTheNextLook) {
  TempDir dir;
  const std::string path = dir.File("accounts");
  AccountStore store(path);
  ASSERT_EQ(store.Add("Alice", kHash), AccountStore::Added::added);
  // The damaged text is written beside the file and renamed over it, so the open store meets a
  // different file under the same path. Its account line has no tab and no hash.
  Write(path + ".x", "# splitjack accounts 1\nAlice\n");
  std::filesystem::rename(path + ".x", path);
  EXPECT_THROW(store.Find("Alice"), std::runtime_error);
  // It must throw, and not answer "taken" or "added" from what the store remembers.
  EXPECT_THROW(store.Add("Alice", kHash), std::runtime_error);
}

TEST(SecretHashTest, HashesAtTheInteractiveLimitsMatchOnlyTheirSecret) {
  // The limits are set outside any object and apply to the hashes made after the call. This test
  // ends with them at the minimum.
  SetHashLimits(HashLimits::interactive);
  const std::string hash = HashSecret("correct horse");
  // rfind with position 0 looks only at the start, so this is a prefix check.
  EXPECT_EQ(hash.rfind("$argon2id$", 0), 0u) << hash;
  EXPECT_NE(hash.find("m=65536"), std::string::npos) << hash;
  EXPECT_EQ(hash.find("correct horse"), std::string::npos);
  EXPECT_TRUE(SecretMatches(hash, "correct horse"));
  EXPECT_FALSE(SecretMatches(hash, "correct horsf"));
  EXPECT_FALSE(SecretMatches(hash, ""));
  // Two hashes of one secret differ (each has its own salt).
  SetHashLimits(HashLimits::minimum);
  const std::string small = HashSecret("correct horse");
  EXPECT_NE(small, HashSecret("correct horse"));
  EXPECT_TRUE(SecretMatches(small, "correct horse"));
  // Nothing that is not a whole hash matches.
  for (const std::string& bad : {std::string(), std::string("correct horse"),
                                 small.substr(0, small.size() - 3), std::string(200, '$')})
    EXPECT_FALSE(SecretMatches(bad, "correct horse")) << bad;
}

}  // namespace
}  // namespace hk::serve
